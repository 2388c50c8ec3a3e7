#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace ui {
class ViewController;
}

namespace fuzz_support {

// The ground of the targets that read a reply through the program's own road: a network of the
// process's own (enterOwnNetwork: an address a reply names reaches no other machine), a private
// container root, virtual time that moves only between exchanges (so the own service's envelope
// stamp, and with it the key of its reply, is the time of the reply), the main run loop on the
// fuzzing thread, a key window, and one HTTP server on port kPort of 127.0.0.1 that answers every
// request with the current input (an address "http://127.0.0.1/..." that a reply names, a
// picture's or a redirect's, leads back to it). The deployment settings point the own service, the
// payment service, the update service, the hotspot database, the microblog API, the
// dynamic-password service and the time-card balance service at it, name the customer-service
// numbers and the social kits' application ids, and hold a shop key and a payment client key made
// for the process (so orders handed to the payment client are taken and its results verify). A
// reply to the own service is sealed as the service seals it (AES under the stamp's MD5), one to
// the payment service as that one does (Base64 of 3DES); every other reply goes as it is. Files
// written in the container are never flushed to disk (every flush is left out): they need no
// durability, and a flush per input would slow the fuzzer down to a crawl. The server stops at
// exit, before the statics of the library it runs on go, so no request is read against them.
class ReplyRoad {
public:
    static constexpr double kNow = 1'700'000'000.0;
    // The server's port: in the process's own network no other program listens on it.
    static constexpr int kPort = 80;
    // The social kits' application ids in the settings (the schemes of their answers).
    static constexpr const char* kWeChatId = "wx5f1e0c2d7a9b3e41";
    static constexpr const char* kWeiboKey = "2045436852";
    static constexpr const char* kQQId = "100424468";

    // Made on the first call, which must come from LLVMFuzzerInitialize (while the process has
    // one thread). A target that defines no LLVMFuzzerInitialize of its own gets one that makes it.
    static ReplyRoad& shared();

    // The answer to every request from now on: `body` (sealed as above) with `status`.
    void answer(std::string body, int status = 200);
    // The answer to the requests for `path` from now on, in place of answer()'s.
    void answerAt(const std::string& path, std::string body, int status = 200);

    // Starts one of a target's requests.
    using Request = std::function<void()>;
    // One input of a target that reads the replies to `requests`: with more than one request the
    // input's first byte picks one (its value modulo their count) and the rest is the reply; with
    // one, the whole input is the reply. The reply answers every request from now on; the picked
    // request starts and the exchanges it starts are finished. An empty input with more than one
    // request does nothing. What the road left on screen is the caller's to close.
    void take(const std::uint8_t* data, std::size_t size, std::initializer_list<Request> requests);
    // Serves the main loop until no exchange runs any more (or a few seconds of real time have
    // passed) and nothing is left ready.
    void finishExchanges();
    // Serves the main loop while `condition` holds (at most a few seconds of real time).
    template <typename Condition>
    void spinWhile(Condition condition) {
        for (int turn = 0; turn < 500 && condition(); ++turn) serveFor(0.01);
    }
    // Shows `screen` pushed on a navigation controller over a plain root screen, as a tab pushes
    // it, in the key window, and serves what its showing started.
    static void show(std::shared_ptr<ui::ViewController> screen);
    // Draws the key window as the shell prints it (building the cells of the visible rows) and
    // lets the calls that wait for a drawn screen go.
    static void draw();
    // Removes the files of the container's Documents, Preferences, Caches and Application Support
    // folders (the folders stay) and drops what the program holds of them in memory (the user
    // defaults, the account and login files, the bound phone), so that the next input starts from a
    // container no road has written yet. The keychain stays.
    static void forgetStoredState();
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
