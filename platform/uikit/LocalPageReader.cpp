#include "LocalPageReader.h"

#include "WebAddress.h"

#include "FileManager.h"
#include "PercentEncoding.h"
#include "URLError.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace ui {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t npos = std::string_view::npos;

// The path a "file:" address names; nothing for an address of another scheme or host, or one
// whose path does not decode to a path without NUL.
std::optional<std::string> pathOf(std::string_view url) {
    if (WebAddress::scheme(url) != "file") {
        return std::nullopt;
    }
    std::string_view rest = url.substr(url.find(':') + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == npos) {
            return std::nullopt;
        }
        std::string host(rest.substr(0, slash));
        for (char& c : host) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        if (!host.empty() && host != "localhost") {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    std::optional<std::string> path = fnd::PercentEncoding::decode(rest);
    if (!path || path->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return path;
}

WebPageLoad failure(int code, std::string description) {
    WebPageLoad result;
    result.kind = WebPageLoad::Kind::Failed;
    result.error = {fnd::URLError::kDomain, code, std::move(description)};
    return result;
}

WebPageLoad refusal(const std::string& url, const std::string& cause) {
    return failure(WebError::kNoPermissionsToReadFile, "not allowed to read " + url + ": " + cause);
}

WebPageLoad tooLarge(const std::string& url, std::size_t maximumLength) {
    return failure(fnd::URLError::DataLengthExceedsMaximum,
                   "the page " + url + " holds more than " + std::to_string(maximumLength) + " bytes");
}

}  // namespace

WebPageLoad LocalPageReader::read(const std::string& fileURL, const std::string& folder, std::size_t maximumLength) {
    const std::optional<std::string> path = pathOf(fileURL);
    if (!path) {
        return refusal(fileURL, "it names no local file");
    }
    // Both made canonical, links followed, so that neither ".." nor a link leads out of the folder.
    std::error_code code;
    const fs::path file = fs::canonical(*path, code);
    if (code == std::errc::no_such_file_or_directory) {
        return failure(WebError::kFileDoesNotExist, "the file " + *path + " does not exist");
    }
    if (code) {
        return refusal(fileURL, code.message());
    }
    const fs::path root = folder.empty() ? fs::path() : fs::canonical(folder, code);
    if (folder.empty() || code) {
        return refusal(fileURL, "no folder of pages is open to the web view");
    }
    const fs::path relative = file.lexically_relative(root);
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return refusal(fileURL, "it lies outside the folder of pages");
    }
    if (const auto size = fnd::FileManager::fileSize(file.string()); size && *size > maximumLength) {
        return tooLarge(fileURL, maximumLength);
    }
    std::string error;
    std::optional<std::string> html = fnd::FileManager::readFile(file.string(), &error);
    if (!html) {
        return refusal(fileURL, error);
    }
    if (html->size() > maximumLength) {
        return tooLarge(fileURL, maximumLength);
    }
    WebPageLoad result;
    result.kind = WebPageLoad::Kind::Finished;
    result.html = std::move(*html);
    return result;
}

}  // namespace ui
