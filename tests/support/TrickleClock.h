#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "Clock.h"
#include "HttpServer.h"

namespace test_support {

// Moves virtual time, from a thread of its own, while a lab server trickles an answer
// (lab::Answer::trickle): a step of `step` seconds each time two more bytes have gone out, so that
// every step comes with progress and no limit on the wait for progress can run out. After `steps`
// such steps it stops the server, which ends with a transport failure what the exchange's limits
// did not (a test that sees the end that late has found an exchange that only the wait for
// progress bounds; no step of virtual time would end it, as bytes keep arriving in real time). It
// serves exchanges that block the test's thread as well as those that run on its loop while it
// spins. Include it only in tests that link the lab.
class TrickleClock {
public:
    TrickleClock(lab::HttpServer& server, double step, int steps)
        : mover_([this, &server, step, steps] {
              for (int taken = 0; taken < steps && !stopped_; ++taken) {
                  const std::size_t sent = server.trickledBytes();
                  while (!stopped_ && !server.waitForTrickledBytes(sent + 2, std::chrono::milliseconds(20))) {
                  }
                  if (!stopped_) fnd::Clock::advance(step);
              }
              if (!stopped_) server.stop();
          }) {}
    ~TrickleClock() { stop(); }
    TrickleClock(const TrickleClock&) = delete;
    TrickleClock& operator=(const TrickleClock&) = delete;

    // No step starts after this returns; the step under way (if any) has ended.
    void stop() {
        stopped_ = true;
        if (mover_.joinable()) mover_.join();
    }

private:
    std::atomic<bool> stopped_ = false;
    std::thread mover_;
};

}  // namespace test_support
