#include "BRQModuleAnsynchDownloader.h"

#include "BRQLog.h"
#include "BRQUpdateManager.h"
#include "FileManager.h"
#include "PropertyList.h"
#include "URLConnection.h"
#include "URLError.h"
#include "URLResponse.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string folderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool createEmptyFile(const std::string& path) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(file);
}

}  // namespace

BRQModuleAnsynchDownloader::BRQModuleAnsynchDownloader(std::string moduleName, std::string downloadURL,
                                                       std::string remoteVersion, std::string filePath)
    : moduleName_(std::move(moduleName)),
      remoteVersion_(std::move(remoteVersion)),
      downloadURL_(std::move(downloadURL)),
      filePath_(std::move(filePath)) {}

BRQModuleAnsynchDownloader::~BRQModuleAnsynchDownloader() {
    if (connection_) connection_->cancel();
}

std::string BRQModuleAnsynchDownloader::versionNotePath() const {
    return filePath_ + ".plist";
}

bool BRQModuleAnsynchDownloader::isReceiving() const {
    return connection_ != nullptr;
}

bool BRQModuleAnsynchDownloader::decideStartOffset() {
    startPos_ = 0;
    if (fnd::FileManager::exists(filePath_)) {
        const std::optional<fnd::Value> note = fnd::PropertyList::readFile(versionNotePath());
        std::optional<std::string> noted;
        if (note && note->isDictionary()) {
            const auto entry = note->dictionaryItems().find(moduleName_);
            if (entry != note->dictionaryItems().end()) noted = entry->second.asString();
        }
        if (noted == remoteVersion_) {
            std::string error;
            const std::optional<std::uint64_t> size = fnd::FileManager::fileSize(filePath_, &error);
            if (!size) {
                BRQ_LOG_DEBUG("Can not obtain file size with error:%s", error.c_str());
                return false;
            }
            startPos_ = *size;
            return true;
        }
        std::string error;
        if (!fnd::FileManager::remove(filePath_, &error)) {
            BRQ_LOG_DEBUG("Can not remove old data file for module %s %s", moduleName_.c_str(), error.c_str());
            return false;
        }
    }
    return createEmptyFile(filePath_);
}

int BRQModuleAnsynchDownloader::startReceiveWithDelegate(BRQUpdateManager* delegate) {
    if (delegate == nullptr || filePath_.empty() || moduleName_.empty() || remoteVersion_.empty() ||
        downloadURL_.empty()) {
        return -1;
    }
    downloadDelegate_ = delegate;
    const std::string folder = folderOf(filePath_);
    BRQ_LOG_DEBUG("Try to create directory: %s", folder.c_str());
    if (!fnd::FileManager::createDirectories(folder)) {
        BRQ_LOG_DEBUG("Create directory %s failed", folder.c_str());
        return -1;
    }
    BRQ_LOG_DEBUG("directory %s created", folder.c_str());
    if (!decideStartOffset()) return -1;

    fnd::Value::Dictionary note;
    note[moduleName_] = fnd::Value(remoteVersion_);
    if (!fnd::PropertyList::writeFile(versionNotePath(), fnd::Value(note))) {
        BRQ_LOG_DEBUG("Cannot write downloading version for module: %s", moduleName_.c_str());
        return -1;
    }
    fileStream_ = std::make_unique<std::ofstream>(filePath_, std::ios::binary | std::ios::app);
    if (!*fileStream_) {
        fileStream_.reset();
        return -1;
    }

    fnd::URLRequest request(downloadURL_);
    request.setValueForHTTPHeaderField("bytes=" + std::to_string(startPos_) + "-", "RANGE");
    request.setValueForHTTPHeaderField(kUserAgent, "User-Agent");
    // The body goes to the file as it arrives; the module's maximum, resumed part included, is
    // checked here.
    request.setMaximumBodyLength(0);
    length_ = startPos_;
    connection_ = fnd::URLConnection::start(request, this);
    return 0;
}

void BRQModuleAnsynchDownloader::connectionDidReceiveResponse(fnd::URLConnection&, const fnd::URLResponse& response) {
    const int status = response.statusCode();
    BRQ_LOG_DEBUG("Download response code: %d", status);
    if (status < 200 || status > 299) {
        BRQ_LOG_DEBUG("BRQ module downloader failed due to HTTP error.");
        stopReceiveWithStatus("HTTP error " + std::to_string(status));
        return;
    }
    // A 200 answer carries the whole file, not the rest of it: start the file again.
    if (status != 206 && startPos_ > 0) {
        fileStream_ = std::make_unique<std::ofstream>(filePath_, std::ios::binary | std::ios::trunc);
        startPos_ = 0;
        length_ = 0;
        if (!*fileStream_) {
            stopReceiveWithStatus("File write error");
            return;
        }
    }
    // The whole module's length: the rest a 206 answer brings comes after the resumed part.
    const std::int64_t announced = response.expectedContentLength();
    if (announced >= 0 && static_cast<std::uint64_t>(announced) > roomLeft()) stopReceiveTooLong();
}

void BRQModuleAnsynchDownloader::connectionDidReceiveData(fnd::URLConnection&, std::string_view data) {
    if (!fileStream_) return;
    if (data.size() > roomLeft()) {
        stopReceiveTooLong();
        return;
    }
    length_ += data.size();
    fileStream_->write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!*fileStream_) stopReceiveWithStatus("File write error");
}

void BRQModuleAnsynchDownloader::connectionDidFinishLoading(fnd::URLConnection&) {
    if (fileStream_) fileStream_->flush();
    if (fileStream_ && !*fileStream_) {
        stopReceiveWithStatus("File write error");
        return;
    }
    std::string error;
    if (!fnd::FileManager::remove(versionNotePath(), &error)) BRQ_LOG_DEBUG("%s", error.c_str());
    stopReceiveWithStatus("");
}

void BRQModuleAnsynchDownloader::connectionDidFailWithError(fnd::URLConnection&, const fnd::URLError& error) {
    BRQ_LOG_DEBUG("connection error: %s", error.description().c_str());
    stopReceiveWithStatus("Connection failed");
}

std::uint64_t BRQModuleAnsynchDownloader::roomLeft() const {
    return kMaximumModuleLength - std::min(length_, kMaximumModuleLength);
}

void BRQModuleAnsynchDownloader::stopReceiveTooLong() {
    BRQ_LOG_DEBUG("Module %s is longer than %llu bytes", moduleName_.c_str(),
                  static_cast<unsigned long long>(kMaximumModuleLength));
    fileStream_.reset();
    for (const std::string& path : {filePath_, versionNotePath()}) {
        std::string error;
        if (!fnd::FileManager::remove(path, &error)) BRQ_LOG_DEBUG("%s", error.c_str());
    }
    stopReceiveWithStatus("File too large");
}

void BRQModuleAnsynchDownloader::stopReceiveWithStatus(const std::string& status) {
    if (connection_) {
        connection_->cancel();
        connection_.reset();
    }
    fileStream_.reset();
    BRQ_LOG_DEBUG("Stop receiving with status: %s", status.empty() ? "(null)" : status.c_str());
    filePath_.clear();
    if (downloadDelegate_ != nullptr) {
        downloadDelegate_->setIsDownloadSuccess(status.empty());
        downloadDelegate_->setIsDownloadFinished(true);
    }
}
