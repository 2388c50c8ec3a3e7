#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RunLoop.h"
#include "StreamPair.h"
#include "TcpStreamCore.h"

namespace net {

// Reads what a stream pair's connection keeps private.
struct TcpStreamCoreTestAccess {
    // The memory held for received bytes, read or not.
    static std::size_t heldInputBytes(const TcpStreamCore& core) { return core.heldInputBytes(); }
};

}  // namespace net

namespace nettest {

// Opens a stream pair on the calling thread's run loop and records every event of both streams
// as "in:open", "in:bytes", "in:end", "in:error", "out:open", "out:space", "out:error", "out:end".
// The client acts as the engine does: it writes `request` on the first CanAcceptBytes and reads
// once, at most 1023 bytes, on each HasBytesAvailable. Every call the recorder makes on a stream
// is marked, so that an event delivered from inside such a call is caught.
class StreamRecorder {
public:
    // The connection behind `pair`.
    std::shared_ptr<net::TcpStreamCore> core;
    net::StreamPair pair;
    std::vector<std::string> events;
    std::string request;
    std::string received;
    bool eventInsideCall = false;
    // Runs after an event has been recorded and handled.
    std::function<void(const std::string& event)> afterEvent;

    void open(const std::string& host, int port, bool tls) {
        core = std::make_shared<net::TcpStreamCore>(host, static_cast<std::uint16_t>(port));
        pair = {std::make_unique<net::ReadStream>(core), std::make_unique<net::WriteStream>(core)};
        unsigned all = net::OpenCompleted | net::HasBytesAvailable | net::CanAcceptBytes | net::ErrorOccurred |
                       net::EndEncountered;
        pair.input->setClient(all, [this](net::ReadStream& stream, net::StreamEvent event) { onInput(stream, event); });
        pair.output->setClient(all,
                               [this](net::WriteStream& stream, net::StreamEvent event) { onOutput(stream, event); });
        guarded([&] {
            pair.output->setTlsEnabled(tls);
            pair.input->scheduleInRunLoop(fnd::RunLoop::current());
            pair.output->scheduleInRunLoop(fnd::RunLoop::current());
            pair.output->open();
            pair.input->open();
        });
    }

    bool saw(const std::string& event) const {
        for (const std::string& e : events) {
            if (e == event) {
                return true;
            }
        }
        return false;
    }

    std::size_t count(const std::string& event) const {
        std::size_t n = 0;
        for (const std::string& e : events) {
            n += e == event;
        }
        return n;
    }

    template <typename Call>
    void guarded(Call call) {
        ++depth_;
        call();
        --depth_;
    }

private:
    static std::string name(net::StreamEvent event) {
        switch (event) {
            case net::OpenCompleted: return "open";
            case net::HasBytesAvailable: return "bytes";
            case net::CanAcceptBytes: return "space";
            case net::ErrorOccurred: return "error";
            case net::EndEncountered: return "end";
        }
        return "?";
    }

    void record(const std::string& event) {
        eventInsideCall = eventInsideCall || depth_ > 0;
        events.push_back(event);
    }

    void onInput(net::ReadStream& stream, net::StreamEvent event) {
        std::string tag = "in:" + name(event);
        record(tag);
        if (event == net::HasBytesAvailable) {
            std::uint8_t buffer[1023];
            long count = 0;
            guarded([&] { count = stream.read(buffer, sizeof buffer); });
            if (count > 0) {
                received.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
            }
        }
        if (afterEvent) {
            afterEvent(tag);
        }
    }

    void onOutput(net::WriteStream& stream, net::StreamEvent event) {
        std::string tag = "out:" + name(event);
        record(tag);
        if (event == net::CanAcceptBytes && !requestWritten_ && !request.empty()) {
            requestWritten_ = true;
            guarded([&] {
                stream.write(reinterpret_cast<const std::uint8_t*>(request.data()), request.size());
            });
        }
        if (afterEvent) {
            afterEvent(tag);
        }
    }

    int depth_ = 0;
    bool requestWritten_ = false;
};

}  // namespace nettest
