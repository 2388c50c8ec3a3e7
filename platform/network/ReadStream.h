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

// The receiving side of a StreamPair. Events (OpenCompleted, HasBytesAvailable, ErrorOccurred,
// EndEncountered) reach the client on the run loop the stream is scheduled on, always in a later
// pass of the loop, never from inside a call on the stream. HasBytesAvailable comes once and
// again only after read(); EndEncountered follows the last byte. After close() or
// unscheduleFromRunLoop() nothing more arrives; both are safe from inside a callback, and so is
// destroying the stream.
class ReadStream {
public:
    using Callback = std::function<void(ReadStream& stream, StreamEvent event)>;

    explicit ReadStream(std::shared_ptr<TcpStreamCore> core);
    ~ReadStream();
    ReadStream(const ReadStream&) = delete;
    ReadStream& operator=(const ReadStream&) = delete;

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

    // Copies up to `maxLength` received bytes. Returns the count; 0 at the end of the stream; -1
    // when the stream is not open or has failed, or when nothing has arrived yet (wait for
    // HasBytesAvailable).
    // The memory the stream holds for received bytes stays within a fixed window (a few times the
    // 64 KiB read ahead) however much the stream carries.
    long read(std::uint8_t* buffer, std::size_t maxLength);
    bool hasBytesAvailable() const;

private:
    std::shared_ptr<TcpStreamCore> core_;
};

}  // namespace net
