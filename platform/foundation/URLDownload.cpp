#include "URLDownload.h"

#include "ContentRange.h"
#include "URLConnection.h"
#include "URLDownloadDelegate.h"
#include "URLError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

std::string systemErrorText(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

}  // namespace

URLDownload::URLDownload(URLRequest request, std::string destinationPath, std::string temporaryPath,
                         URLDownloadDelegate* delegate)
    : request_(std::move(request)),
      destinationPath_(std::move(destinationPath)),
      temporaryPath_(std::move(temporaryPath)),
      delegate_(delegate) {}

URLDownload::~URLDownload() {
    cancel();
}

void URLDownload::start() {
    // Only a regular file is a part downloaded before; a link is never followed.
    struct stat info {};
    const bool part = lstat(temporaryPath_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    startFrom(part ? static_cast<std::int64_t>(info.st_size) : 0);
}

void URLDownload::startFrom(std::int64_t offset) {
    offset_ = offset;
    received_ = 0;
    expected_ = -1;
    URLRequest request = request_;
    // Byte ranges count the bytes as sent, so the body must travel unencoded.
    request.setValueForHTTPHeaderField("identity", "Accept-Encoding");
    // The body goes to the file as it arrives; the maximum bounds the file, resumed part included,
    // and is checked here.
    request.setMaximumBodyLength(0);
    if (offset_ > 0) request.setValueForHTTPHeaderField("bytes=" + std::to_string(offset_) + "-", "Range");
    connection_ = URLConnection::start(request, this);
}

void URLDownload::cancel() {
    if (connection_) connection_->cancel();
    connection_.reset();
    closeFile();
}

void URLDownload::closeFile() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void URLDownload::fail(const URLError& error) {
    cancel();
    if (delegate_) delegate_->downloadDidFail(*this, error);
}

void URLDownload::failTooLong() {
    cancel();
    if (unlink(temporaryPath_.c_str()) != 0 && errno != ENOENT) {
        fail(URLError(URLError::CannotWriteToFile, systemErrorText("cannot remove", temporaryPath_)));
        return;
    }
    if (delegate_) {
        delegate_->downloadDidFail(
            *this, URLError(URLError::DataLengthExceedsMaximum,
                            "the file is longer than " + std::to_string(request_.maximumBodyLength()) + " bytes"));
    }
}

void URLDownload::connectionDidReceiveResponse(URLConnection&, const URLResponse& response) {
    response_ = response;
    const int status = response.statusCode();
    if (status == 416 && offset_ > 0 && !restarted_) {
        // The partial file does not fit what the server has now: fetch the whole file again.
        restarted_ = true;
        connection_->cancel();
        if (unlink(temporaryPath_.c_str()) != 0 && errno != ENOENT) {
            fail(URLError(URLError::CannotWriteToFile, systemErrorText("cannot remove", temporaryPath_)));
            return;
        }
        startFrom(0);
        return;
    }
    // A symbolic link is not followed, and a named pipe not waited on: what is no regular file is
    // refused.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (status == 206) {
        const std::optional<std::string> field = response.valueForHTTPHeaderField("Content-Range");
        const std::optional<ContentRange> range = field ? ContentRange::parse(*field) : std::nullopt;
        if (!range || range->first != offset_) {
            fail(URLError(URLError::BadServerResponse, "the server resumed the download at another place"));
            return;
        }
        flags |= O_APPEND;
        received_ = offset_;
        expected_ = range->total;
    } else if (status == 200) {
        flags |= O_TRUNC;
        received_ = 0;
        expected_ = response.expectedContentLength();
    }
    const std::int64_t maximum = static_cast<std::int64_t>(request_.maximumBodyLength());
    if ((status == 200 || status == 206) && maximum > 0 && expected_ > maximum) {
        failTooLong();
        return;
    }
    if (status == 200 || status == 206) {
        // Owner-only, also a partial file an older version left wider.
        fd_ = open(temporaryPath_.c_str(), flags, 0600);
        struct stat opened {};
        if (fd_ < 0 || fstat(fd_, &opened) != 0) {
            fail(URLError(URLError::CannotCreateFile, systemErrorText("cannot open", temporaryPath_)));
            return;
        }
        if (!S_ISREG(opened.st_mode)) {
            fail(URLError(URLError::CannotCreateFile, "cannot open \"" + temporaryPath_ + "\": it is no regular file"));
            return;
        }
        if (fchmod(fd_, 0600) != 0) {
            fail(URLError(URLError::CannotCreateFile, systemErrorText("cannot make private", temporaryPath_)));
            return;
        }
    }
    if (delegate_) delegate_->downloadDidReceiveResponse(*this, response);
}

void URLDownload::connectionDidReceiveData(URLConnection&, std::string_view data) {
    if (fd_ < 0) return;  // the body of an answer that is not the file
    const std::size_t maximum = request_.maximumBodyLength();
    if (maximum > 0 && data.size() > maximum - static_cast<std::size_t>(std::min<std::int64_t>(received_, maximum))) {
        failTooLong();
        return;
    }
    while (!data.empty()) {
        ssize_t written = write(fd_, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            fail(URLError(URLError::CannotWriteToFile, systemErrorText("cannot write", temporaryPath_)));
            return;
        }
        data.remove_prefix(static_cast<size_t>(written));
        received_ += written;
    }
    if (delegate_) delegate_->downloadDidProgress(*this, received_, expected_);
}

void URLDownload::connectionDidFinishLoading(URLConnection&) {
    const bool wroteFile = fd_ >= 0;
    if (wroteFile && fsync(fd_) != 0) {
        fail(URLError(URLError::CannotWriteToFile, systemErrorText("cannot write", temporaryPath_)));
        return;
    }
    closeFile();
    connection_.reset();
    if (wroteFile && rename(temporaryPath_.c_str(), destinationPath_.c_str()) != 0) {
        if (delegate_) {
            delegate_->downloadDidFail(
                *this, URLError(URLError::CannotWriteToFile, systemErrorText("cannot move the download to", destinationPath_)));
        }
        return;
    }
    if (delegate_) delegate_->downloadDidFinish(*this, response_);
}

void URLDownload::connectionDidFailWithError(URLConnection&, const URLError& error) {
    closeFile();
    connection_.reset();
    if (delegate_) delegate_->downloadDidFail(*this, error);
}

}  // namespace fnd
