#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "StreamEvent.h"

namespace fnd {
class RunLoop;
}

namespace net {

class TcpStreamCore;

// The sending side of a StreamPair. Events (OpenCompleted, CanAcceptBytes, ErrorOccurred) reach
// the client on the run loop the stream is scheduled on, always in a later pass of the loop, never
// from inside a call on the stream. CanAcceptBytes comes once after OpenCompleted and then once
// after each write(), when the bytes written have gone to the socket. After close() or
// unscheduleFromRunLoop() nothing more arrives; both are safe from inside a callback, and so is
// destroying the stream.
class WriteStream {
public:
    using Callback = std::function<void(WriteStream& stream, StreamEvent event)>;

    explicit WriteStream(std::shared_ptr<TcpStreamCore> core);
    ~WriteStream();
    WriteStream(const WriteStream&) = delete;
    WriteStream& operator=(const WriteStream&) = delete;

    // Asks for the events of the StreamEvent mask `events`; an empty callback asks for none.
    void setClient(unsigned events, Callback callback);
    // Both streams of a pair are served by one loop: the first they are scheduled on.
    void scheduleInRunLoop(fnd::RunLoop& loop);
    void unscheduleFromRunLoop();

    // TLS for the whole pair; only before the pair is opened (false after).
    bool setTlsEnabled(bool enabled);
    bool tlsEnabled() const;

    // Starts connecting (resolution first) and returns at once; false when already opened.
    bool open();
    void close();

    StreamStatus status() const;
    // Why the stream failed (status Error).
    StreamError error() const;

    // Takes up to `length` bytes for sending. Returns the count taken (0 when 64 KiB are still
    // waiting for the socket), or -1 when the stream is not open or has failed.
    long write(const std::uint8_t* data, std::size_t length);
    bool canAcceptBytes() const;

private:
    std::shared_ptr<TcpStreamCore> core_;
};

}  // namespace net
