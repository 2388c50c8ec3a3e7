#pragma once

// What the file downloader reports about a transfer. The downloader passes 0 as the second
// argument of its progress and error reports; the upgrade manager puts its check type there.
class MFileDownloadObserver {
public:
    // The connection is up and the request is being written.
    virtual void OnBeginDownload(int code) = 0;
    // Progress in percent of the announced length (only when the server announced one).
    virtual void OnDownloadNotify(int percent, int type) = 0;
    // The whole body was received and the file is closed.
    virtual void OnDownloadCompleted(int type) = 0;
    // The download failed (the downloader passes -1); no file is left under the local name.
    virtual void OnDownloadError(int error, int type) = 0;

protected:
    ~MFileDownloadObserver() = default;
};
