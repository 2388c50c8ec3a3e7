#include "TcpStreamCore.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "ConnectOutcome.h"
#include "HostResolver.h"
#include "TlsSession.h"

namespace net {

namespace {

// Received bytes kept for the client before the socket is left alone.
constexpr std::size_t kInputLimit = 64 * 1024;
// Bytes accepted for sending before write() takes no more.
constexpr std::size_t kOutputLimit = 64 * 1024;
constexpr std::size_t kReceiveChunk = 16 * 1024;

bool wouldBlock(int code) { return code == EAGAIN || code == EWOULDBLOCK; }

// The run loop's events for what poll() reported of a socket asked about writing.
unsigned pollEvents(short revents) {
    unsigned events = 0;
    if (revents & POLLOUT) events |= fnd::RunLoop::Writable;
    if (revents & POLLERR) events |= fnd::RunLoop::Error;
    if (revents & POLLHUP) events |= fnd::RunLoop::Hangup;
    return events;
}

}  // namespace

TcpStreamCore::TcpStreamCore(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

TcpStreamCore::~TcpStreamCore() { closeSocket(); }

bool TcpStreamCore::setTls(bool enabled) {
    if (phase_ != Phase::Idle) {
        return false;
    }
    tls_ = enabled;
    return true;
}

void TcpStreamCore::setClient(Side side, unsigned events, Handler handler) {
    SideState& state = sides_[side];
    state.events = handler ? events : 0;
    state.handler = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
}

void TcpStreamCore::schedule(Side side, fnd::RunLoop& loop) {
    if (!loop_) {
        loop_ = loop.handle();
    }
    sides_[side].scheduled = true;
}

void TcpStreamCore::unschedule(Side side) {
    SideState& state = sides_[side];
    if (state.scheduled) {
        state.scheduled = false;
        ++state.generation;
    }
}

bool TcpStreamCore::open(Side side) {
    SideState& state = sides_[side];
    if (state.opened || state.closed) {
        return false;
    }
    state.opened = true;
    openOrder_.push_back(side);
    if (!loop_) {
        loop_ = fnd::RunLoop::current().handle();
    }
    switch (phase_) {
        case Phase::Idle: {
            phase_ = Phase::Resolving;
            std::weak_ptr<TcpStreamCore> weak = weak_from_this();
            onLoop([&](fnd::RunLoop& loop) {
                HostResolver::resolve(host_, port_, loop,
                                      [weak](std::vector<SocketAddress> addresses, std::string error) {
                                          if (auto self = weak.lock()) {
                                              self->onResolved(std::move(addresses), error);
                                          }
                                      });
            });
            break;
        }
        case Phase::Open:
            announceOpen(side);
            update();
            break;
        case Phase::Failed:
            post(side, ErrorOccurred);
            break;
        default:
            break;  // announced once the connection is up
    }
    return true;
}

void TcpStreamCore::close(Side side) {
    SideState& state = sides_[side];
    if (state.closed) {
        return;
    }
    state.closed = true;
    state.scheduled = false;
    state.events = 0;
    state.handler = nullptr;
    ++state.generation;
    if (sides_[Input].closed && sides_[Output].closed) {
        teardown();
    } else if (phase_ == Phase::Open) {
        update();
    }
}

StreamStatus TcpStreamCore::status(Side side) const {
    const SideState& state = sides_[side];
    if (state.closed) {
        return StreamStatus::Closed;
    }
    if (!state.opened) {
        return StreamStatus::NotOpen;
    }
    switch (phase_) {
        case Phase::Open:
            return side == Input && inputEnded_ && bufferedInput() == 0 ? StreamStatus::AtEnd : StreamStatus::Open;
        case Phase::Failed:
            return StreamStatus::Error;
        case Phase::Closed:
            return StreamStatus::Closed;
        default:
            return StreamStatus::Opening;
    }
}

long TcpStreamCore::read(std::uint8_t* buffer, std::size_t maxLength) {
    if (!live(Input) || phase_ != Phase::Open) {
        return -1;
    }
    if (bufferedInput() == 0) {
        fillInput();
        if (phase_ != Phase::Open) {
            return -1;
        }
    }
    std::size_t count = std::min(maxLength, bufferedInput());
    std::memcpy(buffer, input_.data() + inputStart_, count);
    inputStart_ += count;
    if (inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
    } else if (inputStart_ >= kInputLimit) {
        // The bytes read are dropped once they make up a full window, so that a connection that
        // keeps the buffer topped up holds a bounded window instead of all it has received.
        input_.erase(0, inputStart_);
        inputStart_ = 0;
    }
    readNotified_ = false;
    fillInput();
    if (phase_ == Phase::Open) {
        update();
    }
    if (count == 0) {
        // Nothing has arrived yet: the client waits for HasBytesAvailable.
        return inputEnded_ ? 0 : -1;
    }
    return static_cast<long>(count);
}

long TcpStreamCore::write(const std::uint8_t* data, std::size_t length) {
    if (!live(Output) || phase_ != Phase::Open) {
        return -1;
    }
    std::size_t room = output_.size() < kOutputLimit ? kOutputLimit - output_.size() : 0;
    std::size_t count = std::min(length, room);
    if (count == 0) {
        return 0;
    }
    if (session_) {
        if (!session_->write(data, count)) {
            fail({StreamError::Domain::Tls, -1, session_->errorMessage()});
            return -1;
        }
        takeTlsOutput();
    } else {
        output_.append(reinterpret_cast<const char*>(data), count);
    }
    canAcceptPending_ = true;
    if (!flushOutput()) {
        return -1;
    }
    update();
    return static_cast<long>(count);
}

bool TcpStreamCore::canAcceptBytes() const {
    return live(Output) && phase_ == Phase::Open && output_.size() < kOutputLimit;
}

bool TcpStreamCore::onLoop(const std::function<void(fnd::RunLoop&)>& fn) const {
    if (callbackLoop_ != nullptr) {
        fn(*callbackLoop_);
        return true;
    }
    return loop_ && loop_->reach(fn);
}

void TcpStreamCore::post(Side side, StreamEvent event) {
    std::weak_ptr<TcpStreamCore> weak = weak_from_this();
    onLoop([&](fnd::RunLoop& loop) {
        loop.post([weak, side, event, generation = sides_[side].generation] {
            if (auto self = weak.lock()) {
                self->deliver(side, event, generation);
            }
        });
    });
}

void TcpStreamCore::deliver(Side side, StreamEvent event, unsigned generation) {
    const SideState& state = sides_[side];
    if (state.closed || !state.scheduled || state.generation != generation || !(state.events & event)) {
        return;
    }
    // Held for the call: the client may close or destroy its stream from inside it.
    const std::shared_ptr<const Handler> handler = state.handler;
    (*handler)(event);
}

void TcpStreamCore::onResolved(std::vector<SocketAddress> addresses, const std::string& error) {
    if (phase_ != Phase::Resolving) {
        return;
    }
    if (!error.empty()) {
        fail({StreamError::Domain::HostResolution, -1, error});
        return;
    }
    addresses_ = std::move(addresses);
    nextAddress_ = 0;
    connectNext(0);
}

void TcpStreamCore::connectNext(int lastError) {
    while (nextAddress_ < addresses_.size()) {
        const SocketAddress& address = addresses_[nextAddress_++];
        fd_ = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd_, address.get(), address.length()) == 0) {
            onConnected();
            return;
        }
        if (errno == EINPROGRESS) {
            phase_ = Phase::Connecting;
            // A connection to this machine is made by the time connect() returns: one look now
            // saves the watch for writing and the pass of the loop that would report it.
            pollfd now{fd_, POLLOUT, 0};
            if (::poll(&now, 1, 0) == 1) {
                onSocketEvents(pollEvents(now.revents));
                return;
            }
            watchSocket(fnd::RunLoop::Writable);
            return;
        }
        lastError = errno;
        closeSocket();
    }
    failWithErrno(lastError, "cannot connect to " + host_ + ":" + std::to_string(port_));
}

void TcpStreamCore::onConnected() {
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (!tls_) {
        becomeOpen();
        return;
    }
    std::string error;
    session_ = TlsSession::create(host_, error);
    if (!session_) {
        fail({StreamError::Domain::Tls, -1, error});
        return;
    }
    phase_ = Phase::Handshaking;
    continueHandshake();
}

void TcpStreamCore::continueHandshake() {
    TlsSession::Result result = session_->handshake();
    takeTlsOutput();
    if (!flushOutput()) {
        return;
    }
    switch (result) {
        case TlsSession::Result::Ok:
            becomeOpen();
            break;
        case TlsSession::Result::WantRead:
            watchSocket(fnd::RunLoop::Readable | (output_.empty() ? 0u : unsigned(fnd::RunLoop::Writable)));
            break;
        case TlsSession::Result::Closed:
            fail({StreamError::Domain::Tls, -1, "the peer closed the connection during the TLS handshake"});
            break;
        case TlsSession::Result::Failed:
            fail({StreamError::Domain::Tls, -1, session_->errorMessage()});
            break;
    }
}

void TcpStreamCore::becomeOpen() {
    phase_ = Phase::Open;
    for (Side side : openOrder_) {
        if (!sides_[side].closed) {
            announceOpen(side);
        }
    }
    if (session_) {
        // Bytes that came with the end of the handshake are already waiting.
        fillInput();
    } else {
        // Nothing can have been read yet; the watch reports the first bytes.
        socketDrained_ = true;
    }
    if (phase_ == Phase::Open) {
        update();
    }
}

void TcpStreamCore::announceOpen(Side side) {
    post(side, OpenCompleted);
    if (side == Output) {
        canAcceptPending_ = true;
    }
}

void TcpStreamCore::onWatchedSocket(unsigned events) {
    // The loop lives while it serves the callback.
    fnd::RunLoop* const outer = std::exchange(callbackLoop_, &fnd::RunLoop::current());
    struct Restore {
        TcpStreamCore& core;
        fnd::RunLoop* outer;
        ~Restore() { core.callbackLoop_ = outer; }
    } restore{*this, outer};
    onSocketEvents(events);
}

void TcpStreamCore::onSocketEvents(unsigned events) {
    if (events & (fnd::RunLoop::Readable | fnd::RunLoop::Hangup | fnd::RunLoop::Error)) {
        socketDrained_ = false;
    }
    if (phase_ == Phase::Connecting) {
        const int outcome = ConnectOutcome::of(fd_, events);
        if (outcome == 0) {
            onConnected();
        } else if (outcome != ConnectOutcome::kStillConnecting) {
            closeSocket();
            connectNext(outcome);
        }
        return;
    }
    if (events & fnd::RunLoop::Error) {
        int code = 0;
        socklen_t length = sizeof code;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &code, &length) == 0 && code != 0) {
            failWithErrno(code, "connection to " + host_ + " failed");
            return;
        }
    }
    if (!flushOutput()) {
        return;
    }
    if (phase_ == Phase::Handshaking) {
        if (receiveIntoTls() != Receive::Failed) {
            continueHandshake();
        }
        return;
    }
    if (phase_ == Phase::Open) {
        fillInput();
        if (phase_ == Phase::Open) {
            update();
        }
    }
}

TcpStreamCore::Receive TcpStreamCore::receiveIntoTls() {
    if (socketDrained_) {
        return Receive::WouldBlock;
    }
    char buffer[kReceiveChunk];
    while (true) {
        ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count > 0) {
            session_->receive(buffer, static_cast<std::size_t>(count));
            socketDrained_ = static_cast<std::size_t>(count) < sizeof buffer;
            return Receive::Got;
        }
        if (count == 0) {
            session_->receiveEnd();
            return Receive::End;
        }
        if (errno == EINTR) {
            continue;
        }
        if (wouldBlock(errno)) {
            socketDrained_ = true;
            return Receive::WouldBlock;
        }
        failWithErrno(errno, "receiving from " + host_ + " failed");
        return Receive::Failed;
    }
}

void TcpStreamCore::fillInput() {
    if (!live(Input)) {
        return;
    }
    char buffer[kReceiveChunk];
    while (!inputEnded_ && bufferedInput() < kInputLimit) {
        std::size_t room = kInputLimit - bufferedInput();
        if (session_) {
            TlsSession::Result result = session_->read(input_, room);
            takeTlsOutput();
            if (result == TlsSession::Result::Ok) {
                continue;
            }
            if (result == TlsSession::Result::Closed) {
                inputEnded_ = true;
            } else if (result == TlsSession::Result::Failed) {
                fail({StreamError::Domain::Tls, -1, session_->errorMessage()});
                return;
            } else {
                Receive received = receiveIntoTls();
                if (received == Receive::Got || received == Receive::End) {
                    continue;
                }
                if (received == Receive::Failed) {
                    return;
                }
            }
            break;
        }
        if (socketDrained_) {
            break;
        }
        const std::size_t wanted = std::min(room, sizeof buffer);
        ssize_t count = ::recv(fd_, buffer, wanted, 0);
        if (count > 0) {
            input_.append(buffer, static_cast<std::size_t>(count));
            socketDrained_ = static_cast<std::size_t>(count) < wanted;
        } else if (count == 0) {
            inputEnded_ = true;
        } else if (errno != EINTR) {
            if (!wouldBlock(errno)) {
                failWithErrno(errno, "receiving from " + host_ + " failed");
            }
            socketDrained_ = true;
            return;
        }
    }
    flushOutput();
}

bool TcpStreamCore::flushOutput() {
    while (!output_.empty() && fd_ >= 0) {
        ssize_t count = ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL);
        if (count > 0) {
            output_.erase(0, static_cast<std::size_t>(count));
        } else if (errno == EINTR) {
            continue;
        } else if (wouldBlock(errno)) {
            break;
        } else {
            failWithErrno(errno, "sending to " + host_ + " failed");
            return false;
        }
    }
    return phase_ != Phase::Failed;
}

void TcpStreamCore::takeTlsOutput() {
    if (session_) {
        session_->takeOutput(output_);
    }
}

void TcpStreamCore::update() {
    if (live(Input)) {
        if (bufferedInput() > 0 && !readNotified_) {
            readNotified_ = true;
            post(Input, HasBytesAvailable);
        } else if (bufferedInput() == 0 && inputEnded_ && !endNotified_) {
            endNotified_ = true;
            post(Input, EndEncountered);
        }
    }
    if (live(Output) && canAcceptPending_ && output_.empty()) {
        canAcceptPending_ = false;
        post(Output, CanAcceptBytes);
    }
    unsigned wanted = 0;
    if (live(Input) && !inputEnded_ && bufferedInput() < kInputLimit) {
        wanted |= fnd::RunLoop::Readable;
    }
    if (!output_.empty()) {
        wanted |= fnd::RunLoop::Writable;
    }
    watchSocket(wanted);
}

void TcpStreamCore::watchSocket(unsigned events) {
    if (fd_ < 0) {
        return;
    }
    if (events == 0) {
        if (watch_ != 0) {
            // A loop that has ended took its watches with it.
            onLoop([&](fnd::RunLoop& loop) { loop.unwatchFd(watch_); });
            watch_ = 0;
        }
        watchedEvents_ = 0;
        return;
    }
    try {
        if (watch_ == 0) {
            std::weak_ptr<TcpStreamCore> weak = weak_from_this();
            onLoop([&](fnd::RunLoop& loop) {
                watch_ = loop.watchFd(fd_, events, [weak](unsigned happened) {
                    if (auto self = weak.lock()) {
                        self->onWatchedSocket(happened);
                    }
                });
            });
        } else if (events != watchedEvents_) {
            onLoop([&](fnd::RunLoop& loop) { loop.updateFd(watch_, events); });
        }
    } catch (const std::system_error& error) {
        // The loop could not watch the socket (no descriptor or memory left for it).
        failWithErrno(error.code().value(), "cannot watch the connection to " + host_);
        return;
    }
    watchedEvents_ = events;
}

void TcpStreamCore::fail(StreamError error) {
    if (phase_ == Phase::Failed || phase_ == Phase::Closed) {
        return;
    }
    error_ = std::move(error);
    phase_ = Phase::Failed;
    closeSocket();
    session_.reset();
    for (Side side : openOrder_) {
        if (!sides_[side].closed) {
            post(side, ErrorOccurred);
        }
    }
}

void TcpStreamCore::failWithErrno(int code, const std::string& what) {
    fail({StreamError::Domain::Posix, code, what + ": " + std::strerror(code)});
}

void TcpStreamCore::closeSocket() {
    watchSocket(0);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TcpStreamCore::teardown() {
    if (session_ && phase_ == Phase::Open) {
        // A courtesy close_notify; the socket closes whether or not it goes out.
        session_->shutdown();
        takeTlsOutput();
        if (fd_ >= 0 && !output_.empty()) {
            ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    if (phase_ != Phase::Failed) {
        phase_ = Phase::Closed;
    }
    closeSocketWhenIdle();
    session_.reset();
    output_.clear();
}

void TcpStreamCore::closeSocketWhenIdle() {
    watchSocket(0);
    if (fd_ < 0) {
        return;
    }
    // Closed when the queued call has run, or when it is dropped with a loop that ends first.
    class ClosingSocket {
    public:
        explicit ClosingSocket(int fd) : fd_(fd) {}
        ~ClosingSocket() { ::close(fd_); }
        ClosingSocket(const ClosingSocket&) = delete;
        ClosingSocket& operator=(const ClosingSocket&) = delete;

    private:
        int fd_;
    };
    // Closed at once when the loop has ended.
    auto socket = std::make_shared<ClosingSocket>(fd_);
    fd_ = -1;
    onLoop([&](fnd::RunLoop& loop) { loop.postWhenIdle([socket = std::move(socket)] {}); });
}

}  // namespace net
