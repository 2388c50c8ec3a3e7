#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the profile installer's local HTTP server answers, one object per request: a file under
// the served folder, or the HTML index of a folder with an upload form; an uploaded file is stored
// in the folder of uploads, apart from the served one, so that no upload replaces what the server
// serves (the profile, or any other file of the bundle). The server package splits a multipart
// upload into its parts and hands the file part over through beginUpload / appendUpload /
// finishUpload.
//
// Only what lies under the served folder is reachable: a request path with a ".." part, or one
// that leads out of the folder through a link, is refused (403), and an upload keeps only the last
// component of the file name it was sent with. An upload is written to a new owner-only file of its
// own in the folder of uploads, which replaces the upload of its name only once it is whole: a link
// of that name is replaced, never written through. Names written into the index page are escaped.
class MyHTTPConnection {
public:
    static constexpr const char* kNewFileUploadedNotification = "NewFileUploaded";

    struct Response {
        int status = 200;
        std::string contentType;
        std::string body;
    };

    MyHTTPConnection(std::string servedFolder, std::string uploadFolder, std::string serverName);
    ~MyHTTPConnection();
    MyHTTPConnection(const MyHTTPConnection&) = delete;
    MyHTTPConnection& operator=(const MyHTTPConnection&) = delete;

    // The most bytes a request body may hold: a configuration profile is a few kilobytes.
    static constexpr std::uint64_t kLargestBody = 4 * 1024 * 1024;

    // POST is supported for every path, with a body of at most kLargestBody bytes (a body of
    // unannounced length is held to it as it arrives, by the server); asking resets the upload
    // state.
    bool supportsPOST(const std::string& path, std::uint64_t contentLength);

    // Starts the file of an uploaded part, to be named by the last component of `sentFileName`
    // (a Windows path keeps its last component too) in the folder of uploads, which is made
    // (owner-only) when missing. False when the name is unusable or the file cannot be created;
    // the upload's bytes are then dropped.
    bool beginUpload(const std::string& sentFileName);
    bool appendUpload(std::string_view bytes);
    // Puts the uploaded file in place under its name and posts kNewFileUploadedNotification.
    // False when no file was received in full; nothing of it is then left.
    bool finishUpload();
    // Drops the upload under way (a body cut short or past its bound); nothing of it is left.
    void abandonUpload();

    // The file the request path names, else the index of the folder it names.
    Response httpResponseForPath(const std::string& path);

    bool isBrowseable(const std::string& folder) const;
    std::string createBrowseableIndex(const std::string& folder) const;

    // The request path's place under the served folder, or nothing when it leaves the folder.
    std::optional<std::string> pathUnderServedFolder(const std::string& requestPath) const;

private:
    std::string servedFolder_;
    std::string uploadFolder_;
    std::string serverName_;
    // The upload's own file while it is written, and the name it is to take.
    int uploadFd_ = -1;
    std::string uploadTemporary_;
    std::string uploadPath_;
    bool uploadFailed_ = false;
};
