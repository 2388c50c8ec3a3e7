#include "LoopbackListener.h"

#include "WakePipe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace lab {

struct LoopbackListener::Impl {
    Accept accept;
    int listener = -1;
    int port = 0;
    WakePipe stopping;
    std::thread acceptor;
    std::atomic<bool> stopped = false;

    // Connections waiting for a thread, and the threads serving them: a thread that has served its
    // connection takes the next one waiting, so that a run of short connections reuses threads
    // instead of starting one each.
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Serve> waiting;
    std::size_t idle = 0;
    bool closing = false;
    std::list<std::thread> workers; // started by the acceptor thread, joined by stop()

    ~Impl()
    {
        if (listener >= 0)
            close(listener);
    }

    void listen(int wanted);
    void acceptLoop();
    // Serves waiting connections until closing and none waits.
    void work();
};

void LoopbackListener::Impl::listen(int wanted)
{
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(wanted));
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, SOMAXCONN) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("lab: cannot listen on 127.0.0.1");
    port = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

void LoopbackListener::Impl::acceptLoop()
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
        Serve serve = accept(descriptor);
        std::lock_guard lock(mutex);
        waiting.push_back(std::move(serve));
        // A woken thread counts as idle until it takes its connection: compare with all waiting.
        if (waiting.size() > idle)
            workers.emplace_back([this] { work(); });
        else
            arrived.notify_one();
    }
}

void LoopbackListener::Impl::work()
{
    std::unique_lock lock(mutex);
    while (true) {
        ++idle;
        arrived.wait(lock, [this] { return closing || !waiting.empty(); });
        --idle;
        if (waiting.empty())
            return;
        Serve serve = std::move(waiting.front());
        waiting.pop_front();
        lock.unlock();
        serve();
        lock.lock();
    }
}

LoopbackListener::LoopbackListener(Accept accept, int port)
    : impl_(std::make_unique<Impl>())
{
    impl_->accept = std::move(accept);
    impl_->listen(port);
}

LoopbackListener::~LoopbackListener()
{
    stop();
}

int LoopbackListener::port() const
{
    return impl_->port;
}

int LoopbackListener::stopDescriptor() const
{
    return impl_->stopping.waitDescriptor();
}

void LoopbackListener::stop()
{
    if (impl_->stopped.exchange(true))
        return;
    impl_->stopping.raise();
    impl_->acceptor.join();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->arrived.notify_all();
    for (std::thread& worker : impl_->workers)
        worker.join();
    impl_->workers.clear();
}

} // namespace lab
