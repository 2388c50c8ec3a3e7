#include "LoopbackListener.h"

#include "WakePipe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>
#include <stdexcept>
#include <thread>

namespace lab {

struct LoopbackListener::Impl {
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Accept accept;
    int listener = -1;
    int port = 0;
    WakePipe stopping;
    std::thread acceptor;
    std::list<Worker> workers; // touched by the acceptor thread, then by stop()
    std::atomic<bool> stopped = false;

    ~Impl()
    {
        if (listener >= 0)
            close(listener);
    }

    void listen();
    void acceptLoop();
};

void LoopbackListener::Impl::listen()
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
        workers.remove_if([](Worker& worker) {
            if (!*worker.done)
                return false;
            worker.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers.push_back({std::thread([serve = std::move(serve), done] {
                               serve();
                               *done = true;
                           }),
                           done});
    }
}

LoopbackListener::LoopbackListener(Accept accept)
    : impl_(std::make_unique<Impl>())
{
    impl_->accept = std::move(accept);
    impl_->listen();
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
    for (Impl::Worker& worker : impl_->workers)
        worker.thread.join();
    impl_->workers.clear();
}

} // namespace lab
