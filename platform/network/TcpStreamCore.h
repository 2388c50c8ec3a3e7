#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RunLoop.h"
#include "SocketAddress.h"
#include "StreamEvent.h"

namespace net {

class TlsSession;

// The TCP connection (optionally TLS) behind the two streams of a StreamPair. It lives on the run
// loop the streams are scheduled on and reports to each side only through calls posted to that
// loop, so no event ever reaches a client from inside one of these calls. It reaches the loop
// through the loop's handle: once the loop has ended with its thread, the core may be closed and
// destroyed on another thread; it then closes its socket at once and reports nothing more.
class TcpStreamCore : public std::enable_shared_from_this<TcpStreamCore> {
public:
    enum Side { Input = 0, Output = 1 };
    using Handler = std::function<void(StreamEvent)>;

    TcpStreamCore(std::string host, std::uint16_t port);
    ~TcpStreamCore();
    TcpStreamCore(const TcpStreamCore&) = delete;
    TcpStreamCore& operator=(const TcpStreamCore&) = delete;

    bool setTls(bool enabled);
    bool tls() const { return tls_; }

    void setClient(Side side, unsigned events, Handler handler);
    void schedule(Side side, fnd::RunLoop& loop);
    void unschedule(Side side);
    bool open(Side side);
    void close(Side side);
    StreamStatus status(Side side) const;
    const StreamError& error() const { return error_; }

    long read(std::uint8_t* buffer, std::size_t maxLength);
    bool hasBytesAvailable() const { return bufferedInput() > 0; }
    long write(const std::uint8_t* data, std::size_t length);
    bool canAcceptBytes() const;

private:
    // Tests read how much memory the core holds for received bytes.
    friend struct TcpStreamCoreTestAccess;
    std::size_t heldInputBytes() const { return input_.capacity(); }

    enum class Phase { Idle, Resolving, Connecting, Handshaking, Open, Failed, Closed };
    enum class Receive { Got, End, WouldBlock, Failed };

    struct SideState {
        bool opened = false;
        bool closed = false;
        bool scheduled = false;
        unsigned events = 0;
        // Shared, so that a call holds it at the cost of a count while the client may replace or
        // drop it from inside the call.
        std::shared_ptr<const Handler> handler;
        // Changes on unschedule and close so that events posted before are dropped.
        unsigned generation = 0;
    };

    bool live(Side side) const { return sides_[side].opened && !sides_[side].closed; }
    std::size_t bufferedInput() const { return input_.size() - inputStart_; }

    // Calls `fn` with the loop while it lives (see RunLoop::Handle::reach); false once it has ended
    // or before the core has a loop. Inside the socket's watch callback the loop is the one serving
    // it, reached directly: the socket may be unwatched from another thread through the handle,
    // which then waits for that callback, so the callback never waits for the handle.
    bool onLoop(const std::function<void(fnd::RunLoop&)>& fn) const;
    void post(Side side, StreamEvent event);
    void deliver(Side side, StreamEvent event, unsigned generation);

    void onResolved(std::vector<SocketAddress> addresses, const std::string& error);
    void connectNext(int lastError);
    void onConnected();
    void continueHandshake();
    void becomeOpen();
    void announceOpen(Side side);
    // The socket's watch callback, on the loop's thread.
    void onWatchedSocket(unsigned events);
    void onSocketEvents(unsigned events);

    Receive receiveIntoTls();
    void fillInput();
    bool flushOutput();
    void takeTlsOutput();
    // Posts what the state now calls for and watches the socket for what it waits on.
    void update();
    void watchSocket(unsigned events);
    void fail(StreamError error);
    void failWithErrno(int code, const std::string& what);
    void closeSocket();
    // Unwatches the socket now and closes it once the loop is idle: closing a TCP connection sends
    // its FIN and wakes the peer, which then comes after what the client does next (connecting and
    // sending its next request, say) instead of before it.
    void closeSocketWhenIdle();
    void teardown();

    std::string host_;
    std::uint16_t port_;
    bool tls_ = false;
    Phase phase_ = Phase::Idle;
    SideState sides_[2];
    std::vector<Side> openOrder_;
    std::optional<fnd::RunLoop::Handle> loop_;

    std::vector<SocketAddress> addresses_;
    std::size_t nextAddress_ = 0;
    int fd_ = -1;
    fnd::RunLoop::WatchId watch_ = 0;
    // The loop serving the socket's watch callback, while it runs.
    fnd::RunLoop* callbackLoop_ = nullptr;
    unsigned watchedEvents_ = 0;
    std::unique_ptr<TlsSession> session_;

    // Bytes received and not yet read by the client, from inputStart_ on; what lies before it was
    // read and is dropped once it makes up a window (kInputLimit).
    std::string input_;
    std::size_t inputStart_ = 0;
    bool inputEnded_ = false;
    // The last recv found the socket empty (or read less than it asked for); no recv is made
    // until the watch reports it readable again.
    bool socketDrained_ = false;
    bool readNotified_ = false;
    bool endNotified_ = false;
    // Bytes (encrypted with TLS) waiting for the socket.
    std::string output_;
    bool canAcceptPending_ = false;
    StreamError error_;
};

}  // namespace net
