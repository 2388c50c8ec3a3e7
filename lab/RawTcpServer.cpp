#include "RawTcpServer.h"

#include "LoopbackListener.h"
#include "RawConnection.h"
#include "WakePipe.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lab {

namespace {

constexpr const char* kHost = "127.0.0.1";

bool replyIsDue(const RawReply& reply, const std::string& received)
{
    if (received.size() < reply.readAtLeast)
        return false;
    return reply.readUntil.empty() || received.find(reply.readUntil) != std::string::npos;
}

} // namespace

struct RawTcpServer::Impl {
    Impl(SslCtxPtr context, int port)
        : tls(std::move(context))
        , listener([this](int descriptor) { return accepted(descriptor); }, port)
    {
    }

    SslCtxPtr tls;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<RawReply> scripted;
    RawReply defaultReply;
    std::vector<std::string> received;
    std::size_t closed = 0;
    std::shared_ptr<WakePipe> releasing = std::make_shared<WakePipe>();

    // Last, so that its threads are gone before the state they use.
    LoopbackListener listener;

    LoopbackListener::Serve accepted(int descriptor);
    void serve(int descriptor, std::size_t index, const RawReply& reply, const std::shared_ptr<WakePipe>& release);
    void appendReceived(std::size_t index, std::string bytes);
};

LoopbackListener::Serve RawTcpServer::Impl::accepted(int descriptor)
{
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
    changed.notify_all();
    return [this, descriptor, index, reply = std::move(reply), release] { serve(descriptor, index, reply, release); };
}

void RawTcpServer::Impl::serve(int descriptor, std::size_t index, const RawReply& reply,
                               const std::shared_ptr<WakePipe>& release)
{
    RawConnection connection(descriptor, tls.get(), listener.stopDescriptor());
    bool open = connection.accept();
    std::string bytes;
    while (open && !replyIsDue(reply, bytes)) {
        const std::size_t before = bytes.size();
        open = connection.read(bytes) == RawConnection::ReadResult::Data;
        if (reply.record)
            appendReceived(index, bytes.substr(before));
    }
    if (open)
        open = connection.write(reply.parts);
    if (open && reply.hold) {
        std::string later;
        while (connection.read(later, release->waitDescriptor()) == RawConnection::ReadResult::Data) {
            if (reply.record)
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

RawTcpServer::RawTcpServer(int port)
    : impl_(std::make_unique<Impl>(nullptr, port))
{
}

RawTcpServer::RawTcpServer(const CertificateFiles& leaf)
    : impl_(std::make_unique<Impl>(RawConnection::serverContext(leaf, "loading the raw server's certificate"), 0))
{
}

RawTcpServer::~RawTcpServer()
{
    stop();
}

bool RawTcpServer::isTls() const { return impl_->tls != nullptr; }
std::string RawTcpServer::host() const { return kHost; }
int RawTcpServer::port() const { return impl_->listener.port(); }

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
    impl_->listener.stop();
}

} // namespace lab
