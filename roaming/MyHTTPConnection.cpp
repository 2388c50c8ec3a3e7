/*
 * Serves the profile installer's local HTTP requests: a request path is mapped under servedFolder_
 * and answered with the file it names or an HTML index of the folder. Paths that leave the folder
 * are refused. An upload arrives in steps: supportsPOST resets the upload state, beginUpload opens
 * a temporary file in uploadFolder_, appendUpload writes each chunk, and finishUpload renames the
 * file into place. abandonUpload, which the destructor also runs, drops the temporary file at any
 * point. uploadFd_, uploadTemporary_ and uploadFailed_ carry the upload between these calls.
 */
#include "MyHTTPConnection.h"

#include "DateFormat.h"
#include "FileManager.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "PercentEncoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Replaces the five characters that could end a quoted attribute or open a tag, so a file or
// server name cannot alter the page; "a<b" becomes "a&lt;b".
std::string htmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Whether `path` (made absolute, links resolved as far as they exist) lies inside `folder`.
bool liesInside(const fs::path& path, const fs::path& folder) {
    // Both paths are resolved before they are compared, then compared whole component by component
    // rather than as strings. Any filesystem error counts as outside. With folder /srv/docs,
    // /srv/docs/../etc resolves to /srv/etc and fails at "docs" against "etc"; /srv/docsX also
    // fails, because "docsX" is not "docs".
    std::error_code error;
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error) return false;
    const fs::path resolved = fs::weakly_canonical(path, error);
    if (error) return false;
    auto rootPart = root.begin();
    auto pathPart = resolved.begin();
    for (; rootPart != root.end(); ++rootPart, ++pathPart) {
        if (rootPart->empty()) continue;  // a trailing separator of the root
        if (pathPart == resolved.end() || *pathPart != *rootPart) return false;
    }
    return true;
}

// The extension alone decides; anything unrecognised is served as generic binary.
std::string contentTypeFor(const fs::path& file) {
    if (file.extension() == ".mobileconfig") return "application/x-apple-aspen-config";
    if (file.extension() == ".html" || file.extension() == ".htm") return "text/html";
    return "application/octet-stream";
}

}  // namespace

MyHTTPConnection::MyHTTPConnection(std::string servedFolder, std::string uploadFolder, std::string serverName)
    : servedFolder_(std::move(servedFolder)), uploadFolder_(std::move(uploadFolder)), serverName_(std::move(serverName)) {}

// A connection dropped in the middle of an upload leaves no temporary file behind.
MyHTTPConnection::~MyHTTPConnection() {
    abandonUpload();
}

// The path is not looked at; a body of exactly kLargestBody bytes is accepted, one byte more is
// refused.
bool MyHTTPConnection::supportsPOST(const std::string&, std::uint64_t contentLength) {
    abandonUpload();
    uploadPath_.clear();
    uploadFailed_ = false;
    return contentLength <= kLargestBody;
}

bool MyHTTPConnection::beginUpload(const std::string& sentFileName) {
    abandonUpload();
    uploadFailed_ = false;
    // Both separators are searched, so "C:\x\p.mobileconfig" keeps "p.mobileconfig", while "dir/"
    // leaves an empty name and is refused.
    const std::size_t lastSeparator = sentFileName.find_last_of("/\\");
    const std::string name = lastSeparator == std::string::npos ? sentFileName : sentFileName.substr(lastSeparator + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        fnd::Log::warning("upload refused: unusable file name");
        uploadFailed_ = true;
        return false;
    }
    std::string error;
    if (!fnd::FileManager::createDirectories(uploadFolder_, &error)) {
        fnd::Log::error("upload failed: " + error);
        uploadFailed_ = true;
        return false;
    }
    uploadPath_ = (fs::path(uploadFolder_) / name).string();
    // A new file of the upload's own (made owner-only, never through a link), renamed over its
    // name once whole.
    std::string temporary = (fs::path(uploadFolder_) / ".upload-XXXXXX").string();
    // mkostemp fills in the XXXXXX in place, so `temporary` afterwards holds the real name that
    // abandonUpload unlinks. O_CLOEXEC keeps the descriptor out of child processes.
    uploadFd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (uploadFd_ < 0) {
        fnd::Log::error("upload failed: cannot create a file in " + uploadFolder_ + ": " + std::strerror(errno));
        uploadFailed_ = true;
        return false;
    }
    uploadTemporary_ = std::move(temporary);
    return true;
}

bool MyHTTPConnection::appendUpload(std::string_view bytes) {
    if (uploadFd_ < 0) return false;
    // A write may take only part of the bytes, so the loop advances past what was written. EINTR
    // retries. Any other error sets uploadFailed_, after which this and every later append returns
    // false without writing.
    while (!uploadFailed_ && !bytes.empty()) {
        const ssize_t written = ::write(uploadFd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) uploadFailed_ = true;
        else bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return !uploadFailed_;
}

bool MyHTTPConnection::finishUpload() {
    if (uploadFd_ < 0) return false;
    // The result of close counts too, since a write error can be reported only at close. The
    // descriptor is reset before the rename so that abandonUpload does not close it a second time.
    bool whole = ::close(uploadFd_) == 0 && !uploadFailed_;
    uploadFd_ = -1;
    // Because of short-circuiting, the rename runs only when the file was closed cleanly and every
    // write succeeded.
    whole = whole && ::rename(uploadTemporary_.c_str(), uploadPath_.c_str()) == 0;
    if (!whole) {
        fnd::Log::error("upload failed: cannot write " + uploadPath_);
        abandonUpload();
        return false;
    }
    // Cleared so that a later abandonUpload, for instance from the destructor, does not unlink the
    // name again.
    uploadTemporary_.clear();
    fnd::Log::info("NewFileUploaded");
    fnd::NotificationCenter::defaultCenter().post(kNewFileUploadedNotification);
    return true;
}

// Each step checks its own state first, so calling this repeatedly, or with no upload under way,
// does nothing further.
void MyHTTPConnection::abandonUpload() {
    if (uploadFd_ >= 0) ::close(uploadFd_);
    uploadFd_ = -1;
    if (!uploadTemporary_.empty()) ::unlink(uploadTemporary_.c_str());
    uploadTemporary_.clear();
}

// Splits on '/', skipping empty and "." parts. A ".." or a NUL part is refused at once; links are
// caught afterwards by liesInside. "/a//./b" becomes servedFolder_/a/b and "/a/../b" gives
// nothing. The <= lets the last part, which has no '/' after it, be handled.
std::optional<std::string> MyHTTPConnection::pathUnderServedFolder(const std::string& requestPath) const {
    fs::path resolved = servedFolder_;
    std::size_t start = 0;
    while (start <= requestPath.size()) {
        const std::size_t end = std::min(requestPath.find('/', start), requestPath.size());
        const std::string part = requestPath.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\0') != std::string::npos) return std::nullopt;
        resolved /= part;
    }
    if (!liesInside(resolved, servedFolder_)) return std::nullopt;
    return resolved.string();
}

MyHTTPConnection::Response MyHTTPConnection::httpResponseForPath(const std::string& path) {
    const std::optional<std::string> local = pathUnderServedFolder(path);
    if (!local) {
        fnd::Log::warning("refused a path outside the served folder");
        return {403, "text/plain", "Forbidden"};
    }
    std::error_code error;
    if (fs::is_regular_file(*local, error)) {
        // The whole file is read into memory; the stream's state is checked after the copy, and a
        // failed read answers 500.
        std::ifstream file(*local, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        if (!file) return {500, "text/plain", "Cannot read the file"};
        return {200, contentTypeFor(*local), bytes.str()};
    }
    if (!isBrowseable(*local)) return {404, "text/plain", "Not Found"};
    return {200, "text/html; charset=utf-8", createBrowseableIndex(*local)};
}

bool MyHTTPConnection::isBrowseable(const std::string&) const {
    return true;
}

std::string MyHTTPConnection::createBrowseableIndex(const std::string& folder) const {
    const std::string name = htmlEscaped(serverName_);
    std::string page = "<html><head>";
    page += "<title>Files from " + name + "</title>";
    page += "<style>html {background-color:#eeeeee} body { background-color:#FFFFFF; "
            "font-family:Tahoma,Arial,Helvetica,sans-serif; font-size:18x; margin-left:15%; margin-right:15%; "
            "border:3px groove #006600; padding:15px; } </style>";
    page += "</head><body>";
    page += "<h1>Files from " + name + "</h1>";
    page += "<bq>The following files are hosted live from the iPhone's Docs folder.</bq>";
    page += "<p>";
    page += "<a href=\"..\">..</a><br />\n";

    std::error_code error;
    const fnd::DateFormat dateFormat("yyyy-MM-dd HH:mm:ss Z");
    // A listing error ends the loop silently. lstat describes a link itself rather than its
    // target, and an entry whose lstat fails is left out.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0) continue;
        const std::string fileName = entry->path().filename().string();
        const char* folderMark = S_ISDIR(info.st_mode) ? "/" : "";
        const std::string entryName = fileName + folderMark;
        // The name is percent-encoded for the URL and then HTML-escaped for the attribute. A
        // folder keeps a trailing '/', so its relative links resolve inside it.
        const std::string link = fnd::PercentEncoding::encode(fileName) + folderMark;
        char size[32];
        // The size is shown in kilobytes at width 8; 1536 bytes gives "     1.5 Kb".
        std::snprintf(size, sizeof size, "%8.1f Kb", static_cast<double>(info.st_size) / 1024.0);
        page += "<a href=\"" + htmlEscaped(link) + "\">" + htmlEscaped(entryName) +
                "</a>\t\t(" + size + ", " + dateFormat.format(static_cast<double>(info.st_mtime)) + ")<br />\n";
    }
    page += "</p>";
    // The empty action posts back to the same URL, where the upload goes through supportsPOST and
    // beginUpload.
    page += "<form action=\"\" method=\"post\" enctype=\"multipart/form-data\" name=\"form1\" id=\"form1\">"
            "<label>upload file<input type=\"file\" name=\"file\" id=\"file\" /></label>"
            "<label><input type=\"submit\" name=\"button\" id=\"button\" value=\"Submit\" /></label>"
            "</form>";
    page += "</body></html>";
    return page;
}
