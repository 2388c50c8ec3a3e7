#include "Socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "ConnectOutcome.h"
#include "RunLoop.h"

namespace net {

struct Socket::State : std::enable_shared_from_this<Socket::State> {
    Socket* owner = nullptr;
    int fd = -1;
    unsigned types = 0;
    unsigned enabled = 0;
    Callback callback;
    fnd::RunLoop* loop = nullptr;
    bool scheduled = false;
    unsigned generation = 0;
    fnd::RunLoop::WatchId watchId = 0;
    unsigned watched = 0;

    bool connecting = false;
    bool connected = false;
    bool connectReportPending = false;
    int connectError = 0;
    bool readArmed = true;
    bool writeArmed = true;

    bool wants(CallbackType type) const { return (types & enabled & type) != 0; }

    void post(CallbackType type, int error) {
        std::weak_ptr<State> weak = weak_from_this();
        loop->post([weak, type, error, generation = generation] {
            if (auto self = weak.lock()) {
                self->deliver(type, error, generation);
            }
        });
    }

    void deliver(CallbackType type, int error, unsigned postedGeneration) {
        if (fd < 0 || !scheduled || postedGeneration != generation || !wants(type) || !owner) {
            return;
        }
        // A copy: the client may invalidate or destroy the socket from inside the call.
        Callback call = callback;
        call(*owner, type, error);
    }

    // Posts what is due and watches the descriptor for what the callbacks wait on.
    void update() {
        if (fd < 0 || !loop || !scheduled) {
            watch(0);
            return;
        }
        if (connectReportPending && wants(ConnectCallback)) {
            connectReportPending = false;
            post(ConnectCallback, connectError);
        }
        unsigned wanted = 0;
        if (connecting) {
            wanted |= fnd::RunLoop::Writable;
        }
        if (connected && readArmed && wants(ReadCallback)) {
            wanted |= fnd::RunLoop::Readable;
        }
        if (connected && writeArmed && wants(WriteCallback)) {
            wanted |= fnd::RunLoop::Writable;
        }
        watch(wanted);
    }

    void watch(unsigned events) {
        if (events == 0) {
            if (watchId != 0) {
                loop->unwatchFd(watchId);
                watchId = 0;
            }
        } else if (watchId == 0) {
            std::weak_ptr<State> weak = weak_from_this();
            watchId = loop->watchFd(fd, events, [weak](unsigned happened) {
                if (auto self = weak.lock()) {
                    self->onEvents(happened);
                }
            });
        } else if (events != watched) {
            loop->updateFd(watchId, events);
        }
        watched = events;
    }

    void finishConnect(int error) {
        connecting = false;
        connected = error == 0;
        connectError = error;
        connectReportPending = true;
    }

    void onEvents(unsigned events) {
        if (connecting) {
            const int outcome = ConnectOutcome::of(fd, events);
            if (outcome != ConnectOutcome::kStillConnecting) {
                finishConnect(outcome);
            }
        } else if (connected) {
            if ((events & (fnd::RunLoop::Readable | fnd::RunLoop::Hangup | fnd::RunLoop::Error)) && readArmed &&
                wants(ReadCallback)) {
                readArmed = false;
                post(ReadCallback, 0);
            }
            if ((events & (fnd::RunLoop::Writable | fnd::RunLoop::Error)) && writeArmed && wants(WriteCallback)) {
                writeArmed = false;
                post(WriteCallback, 0);
            }
        }
        update();
    }

    void close() {
        watch(0);
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        ++generation;
        connecting = connected = false;
    }
};

Socket::Socket(std::shared_ptr<State> state) : state_(std::move(state)) { state_->owner = this; }

Socket::~Socket() {
    state_->owner = nullptr;
    state_->close();
}

std::unique_ptr<Socket> Socket::createTcp(int family, unsigned types, Callback callback, int& error) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    auto state = std::make_shared<State>();
    state->fd = fd;
    state->types = types;
    state->enabled = types;
    state->callback = std::move(callback);
    return std::make_unique<Socket>(std::move(state));
}

void Socket::scheduleInRunLoop(fnd::RunLoop& loop) {
    if (!state_->loop) {
        state_->loop = &loop;
    }
    state_->scheduled = true;
    state_->update();
}

void Socket::unscheduleFromRunLoop() {
    state_->scheduled = false;
    ++state_->generation;
    state_->update();
}

void Socket::enableCallbacks(unsigned types) {
    state_->enabled |= types;
    state_->update();
}

void Socket::disableCallbacks(unsigned types) {
    state_->enabled &= ~types;
    state_->update();
}

int Socket::connect(const SocketAddress& address, double timeout) {
    State& state = *state_;
    if (state.fd < 0) {
        return EBADF;
    }
    if (state.connecting || state.connected) {
        return EISCONN;
    }
    int error = 0;
    if (::connect(state.fd, address.get(), address.length()) != 0) {
        error = errno;
    }
    if (error == EINPROGRESS && timeout > 0) {
        pollfd waiting{state.fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(std::ceil(timeout * 1000)));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            error = ETIMEDOUT;
        } else if (ready < 0) {
            error = errno;
        } else {
            socklen_t length = sizeof error;
            if (getsockopt(state.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
    }
    if (error == EINPROGRESS) {
        state.connecting = true;
        error = 0;
    } else {
        state.finishConnect(error);
    }
    state.update();
    return error;
}

long Socket::receive(void* buffer, std::size_t length) {
    long count = ::recv(state_->fd, buffer, length, 0);
    int error = errno;
    state_->readArmed = true;
    state_->update();
    errno = error;
    return count;
}

long Socket::send(const void* data, std::size_t length) {
    long count = ::send(state_->fd, data, length, MSG_NOSIGNAL);
    int error = errno;
    state_->writeArmed = true;
    state_->update();
    errno = error;
    return count;
}

int Socket::descriptor() const { return state_->fd; }

bool Socket::isValid() const { return state_->fd >= 0; }

void Socket::invalidate() { state_->close(); }

}  // namespace net
