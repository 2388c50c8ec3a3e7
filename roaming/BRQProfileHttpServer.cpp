/*
 * Runs a loopback HTTP server whose routes send every GET and POST to a fresh MyHTTPConnection.
 * start() builds an Impl, registers the routes, binds a port and runs the listen loop on its own
 * thread. It returns only once that loop is running or has ended. stop() ends the requests under
 * way, stops the server and joins the thread. POST bodies are counted byte by byte against
 * MyHTTPConnection::kLargestBody, whether or not their length was announced.
 */
#include "BRQProfileHttpServer.h"

#include "BRQBoundedHttpServer.h"
#include "MyHTTPConnection.h"

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>

struct BRQProfileHttpServer::Impl {
    explicit Impl(std::chrono::milliseconds requestDeadline) : server(requestDeadline) {}

    BRQBoundedHttpServer server;
    std::thread thread;
    std::string documentRoot;
    std::string uploadFolder;
    std::string name;
    int port = 0;
    bool running = false;
    // Atomic because the listening thread sets it while start() polls it.
    std::atomic<bool> listenEnded = false;

    static void refuseAsTooLarge(httplib::Response& reply) {
        reply.status = 413;
        reply.set_content("An upload may hold " + std::to_string(MyHTTPConnection::kLargestBody) + " bytes at most",
                          "text/plain");
    }

    static void answer(const MyHTTPConnection::Response& response, httplib::Response& reply) {
        reply.status = response.status;
        reply.set_content(response.body, response.contentType.c_str());
    }

    void routes() {
        server.Get(".*", [this](const httplib::Request& request, httplib::Response& reply) {
            // Each request gets its own connection; the strings it reads are set before the routes
            // run and are not changed while serving.
            MyHTTPConnection connection(documentRoot, uploadFolder, name);
            answer(connection.httpResponseForPath(request.path), reply);
        });
        server.Post(".*", [this](const httplib::Request& request, httplib::Response& reply,
                                 const httplib::ContentReader& reader) {
            MyHTTPConnection connection(documentRoot, uploadFolder, name);
            // A Content-Length that supportsPOST turns down is answered with 413 before any body
            // is read.
            if (!connection.supportsPOST(request.path, request.get_header_value<std::uint64_t>("Content-Length"))) {
                refuseAsTooLarge(reply);
                return;
            }
            // A body of unannounced length (chunked, or compressed) is held to the bound as it comes.
            std::uint64_t received = 0;
            // Counts every byte of every part; returning false once the total passes the bound
            // stops the reader.
            const auto take = [&received](std::size_t length) {
                received += length;
                return received <= MyHTTPConnection::kLargestBody;
            };
            bool uploaded = true;
            bool whole = true;
            if (request.is_multipart_form_data()) {
                bool inFile = false;
                whole = reader(
                    [&](const httplib::MultipartFormData& part) {
                        // A new part header closes the file part before it; the trailing && keeps
                        // any earlier failure, so one failed part fails the upload.
                        if (inFile) uploaded = connection.finishUpload() && uploaded;
                        inFile = !part.filename.empty();
                        if (inFile) uploaded = connection.beginUpload(part.filename) && uploaded;
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        if (!take(length)) return false;
                        if (inFile) connection.appendUpload(std::string_view(data, length));
                        return true;
                    });
                // The last file part has no following header to close it, so it is finished here,
                // and only when the body came whole.
                if (inFile && whole) uploaded = connection.finishUpload() && uploaded;
            } else {
                // A body that is not multipart is only counted and discarded.
                whole = reader([&](const char*, std::size_t length) { return take(length); });
            }
            // Checked before `whole` because a reader stopped by take also reports a cut-short
            // body: kLargestBody + 1 bytes gives 413, not 400.
            if (received > MyHTTPConnection::kLargestBody) {
                refuseAsTooLarge(reply);
                return;
            }
            if (!whole) {
                reply.status = 400;
                reply.set_content("The upload was cut short", "text/plain");
                return;
            }
            if (!uploaded) {
                reply.status = 500;
                reply.set_content("The upload could not be stored", "text/plain");
                return;
            }
            answer(connection.httpResponseForPath(request.path), reply);
        });
    }
};

BRQProfileHttpServer::BRQProfileHttpServer() = default;

BRQProfileHttpServer::~BRQProfileHttpServer() {
    stop();
}

bool BRQProfileHttpServer::start(const std::string& documentRoot, const std::string& uploadFolder,
                                 const std::string& name, std::string* error) {
    if (isRunning()) return true;
    try {
        impl_ = std::make_unique<Impl>(requestDeadline_);
    } catch (const std::system_error& failure) {
        if (error) *error = std::string("cannot set the server up: ") + failure.what();
        return false;
    }
    impl_->documentRoot = documentRoot;
    impl_->uploadFolder = uploadFolder;
    impl_->name = name;
    impl_->routes();
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) {
        if (error) *error = "cannot bind a port on 127.0.0.1";
        return false;
    }
    // The thread holds a raw Impl pointer; stop() joins it before the Impl can be replaced.
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->server.listen_after_bind();
        impl->listenEnded = true;
    });
    // A stop() before the server runs its loop would be missed, so wait until it does.
    while (!impl_->server.is_running() && !impl_->listenEnded) std::this_thread::yield();
    impl_->running = true;
    return true;
}

void BRQProfileHttpServer::stop() {
    if (!isRunning()) return;
    // The requests under way end first: the server's stop waits for its workers.
    impl_->server.stopRequests();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->running = false;
}

bool BRQProfileHttpServer::isRunning() const {
    return impl_ && impl_->running;
}

int BRQProfileHttpServer::port() const {
    return impl_ ? impl_->port : 0;
}

void BRQProfileHttpServer::setRequestDeadline(std::chrono::milliseconds deadline) {
    // Impl takes the deadline when it is built, so a running server keeps its old deadline.
    requestDeadline_ = deadline;
}
