#include "RawTcpServer.h"

#include "OpenSslPtr.h"
#include "RawConnection.h"
#include "WakePipe.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lab {

namespace {

constexpr const char* kHost = "127.0.0.1";

bool replyIsDue(const RawReply& reply, const std::string& received)
{
    if (received.size() < reply.readAtLeast)
        return false;
    return reply.readUntil.empty() || received.find(reply.readUntil) != std::string::npos;
}

// TLS records go out through write(), which raises SIGPIPE when the client has gone already; the
// failed write is handled as a closed connection instead.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

} // namespace

struct RawTcpServer::Impl {
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    SslCtxPtr tls;
    int listener = -1;
    int port = 0;
    WakePipe stopping;
    std::thread acceptor;
    std::list<Worker> workers;  // touched by the acceptor thread, then by stop()

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<RawReply> scripted;
    RawReply defaultReply;
    std::vector<std::string> received;
    std::size_t closed = 0;
    std::shared_ptr<WakePipe> releasing = std::make_shared<WakePipe>();
    bool stopped = false;

    ~Impl()
    {
        if (listener >= 0)
            close(listener);
    }

    void listen();
    void acceptLoop();
    void serve(int descriptor, std::size_t index, const RawReply& reply, const std::shared_ptr<WakePipe>& release);
    void appendReceived(std::size_t index, std::string bytes);
};

void RawTcpServer::Impl::listen()
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, SOMAXCONN) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("lab: cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

void RawTcpServer::Impl::acceptLoop()
{
    while (true) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {stopping.waitDescriptor(), POLLIN, 0}};
        if (poll(watched, 2, -1) < 0 && errno != EINTR)
            return;
        if (watched[1].revents)
            return;
        const int descriptor = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor < 0)
            continue;
        // The reply and the release to wait for are taken in the order connections arrive and
        // before anything is recorded, so a release() that follows the recording ends the hold.
        std::size_t index;
        RawReply reply;
        std::shared_ptr<WakePipe> release;
        {
            std::lock_guard lock(mutex);
            index = received.size();
            received.emplace_back();
            release = releasing;
            if (!scripted.empty()) {
                reply = std::move(scripted.front());
                scripted.pop_front();
            } else {
                reply = defaultReply;
            }
        }
        workers.remove_if([](Worker& worker) {
            if (!*worker.done)
                return false;
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers.push_back({std::thread([this, descriptor, index, reply = std::move(reply), release, done] {
                               serve(descriptor, index, reply, release);
                               *done = true;
                           }),
                           done});
        changed.notify_all();
    }
}

void RawTcpServer::Impl::serve(int descriptor, std::size_t index, const RawReply& reply,
                               const std::shared_ptr<WakePipe>& release)
{
    RawConnection connection(descriptor, tls.get(), stopping.waitDescriptor());
    bool open = connection.accept();
    std::string bytes;
    while (open && !replyIsDue(reply, bytes)) {
        const std::size_t before = bytes.size();
        open = connection.read(bytes) == RawConnection::ReadResult::Data;
        appendReceived(index, bytes.substr(before));
    }
    if (open)
        open = connection.write(reply.parts);
    if (open && reply.hold) {
        std::string later;
        while (connection.read(later, release->waitDescriptor()) == RawConnection::ReadResult::Data) {
            appendReceived(index, later);
            later.clear();
        }
    }
    connection.close();
    {
        std::lock_guard lock(mutex);
        ++closed;
    }
    changed.notify_all();
}

void RawTcpServer::Impl::appendReceived(std::size_t index, std::string bytes)
{
    if (bytes.empty())
        return;
    {
        std::lock_guard lock(mutex);
        received[index] += bytes;
    }
    changed.notify_all();
}

RawTcpServer::RawTcpServer()
    : impl_(std::make_unique<Impl>())
{
    impl_->listen();
}

RawTcpServer::RawTcpServer(const CertificateFiles& leaf)
    : impl_(std::make_unique<Impl>())
{
    ignoreBrokenPipes();
    impl_->tls.reset(SSL_CTX_new(TLS_server_method()));
    if (!impl_->tls || SSL_CTX_use_certificate_chain_file(impl_->tls.get(), leaf.certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(impl_->tls.get(), leaf.keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(impl_->tls.get()) != 1)
        throwOpenSslError("loading the raw server's certificate");
    impl_->listen();
}

RawTcpServer::~RawTcpServer()
{
    stop();
}

bool RawTcpServer::isTls() const { return impl_->tls != nullptr; }
std::string RawTcpServer::host() const { return kHost; }
int RawTcpServer::port() const { return impl_->port; }

void RawTcpServer::enqueue(RawReply reply)
{
    std::lock_guard lock(impl_->mutex);
    impl_->scripted.push_back(std::move(reply));
}

void RawTcpServer::setDefaultReply(RawReply reply)
{
    std::lock_guard lock(impl_->mutex);
    impl_->defaultReply = std::move(reply);
}

std::size_t RawTcpServer::connectionCount() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

std::vector<std::string> RawTcpServer::received() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

bool RawTcpServer::waitForClosed(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] { return impl_->closed >= count; });
}

bool RawTcpServer::waitForReceived(std::size_t index, std::size_t bytes, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, limit, [&] {
        return index < impl_->received.size() && impl_->received[index].size() >= bytes;
    });
}

void RawTcpServer::release()
{
    std::lock_guard lock(impl_->mutex);
    impl_->releasing->raise();
    impl_->releasing = std::make_shared<WakePipe>();
}

void RawTcpServer::stop()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->stopped)
            return;
        impl_->stopped = true;
    }
    impl_->stopping.raise();
    impl_->acceptor.join();
    for (Impl::Worker& worker : impl_->workers)
        worker.thread.join();
    impl_->workers.clear();
}

} // namespace lab
