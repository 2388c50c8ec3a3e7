#pragma once

#include <cstddef>
#include <string>

namespace fuzz_support {

// The ground of the targets that read a reply through the program's own road: a private container
// root, virtual time that moves only between exchanges (so the own service's envelope stamp, and
// with it the key of its reply, is the time of the reply), the main run loop on the fuzzing
// thread, a key window, and one loopback HTTP server that answers every request with the current
// input. The deployment settings point the own service, the payment service, the update service,
// the hotspot database and the microblog API at it, name the social kits' application ids, and
// hold a shop key and a payment client key made for the process (so orders handed to the payment
// client are taken and its results verify). A reply to the own service is sealed as the service
// seals it (AES under the stamp's MD5), one to the payment service as that one does (Base64 of
// 3DES); every other reply goes as it is. Files written in the container are never flushed to disk
// (every flush is left out): they need no durability, and a flush per input would slow the fuzzer
// down to a crawl.
class ReplyRoad {
public:
    static constexpr double kNow = 1'700'000'000.0;
    // The social kits' application ids in the settings (the schemes of their answers).
    static constexpr const char* kWeChatId = "wx5f1e0c2d7a9b3e41";
    static constexpr const char* kWeiboKey = "2045436852";
    static constexpr const char* kQQId = "100424468";

    // Made on the first call (from LLVMFuzzerInitialize).
    static ReplyRoad& shared();

    // The answer to every request from now on: `body` (sealed as above) with `status`.
    void answer(std::string body, int status = 200);
    // Serves the main loop until no exchange runs any more (or a few seconds of real time have
    // passed) and nothing is left ready.
    void finishExchanges();
    // Serves the main loop while `condition` holds (at most a few seconds of real time).
    template <typename Condition>
    void spinWhile(Condition condition) {
        for (int turn = 0; turn < 500 && condition(); ++turn) serveFor(0.01);
    }
    // Closes the pop-ups on screen through their "确定" buttons (a second of virtual time lets their
    // animations end), then every alert and sheet.
    void closePopups();
    // Serves the main loop's ready sources.
    static void serveReady();
    // Serves the main loop for up to `seconds` of real time, or one source.
    static void serveFor(double seconds);
    // A file in the container's Documents folder.
    static std::string document(const std::string& name);

    ReplyRoad(const ReplyRoad&) = delete;
    ReplyRoad& operator=(const ReplyRoad&) = delete;

private:
    ReplyRoad();
    struct Impl;
    Impl* impl_;  // lives for the process, as the fuzzer does
};

}  // namespace fuzz_support
