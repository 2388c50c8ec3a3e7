#pragma once

#include "TerminalScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// Whether the terminal `fd` is in `mode` as far as a person typing at it notices: its input, output
// and line settings, and what a read waits for (its minimum and its time-out).
inline bool inMode(int fd, const termios& mode) {
    termios now{};
    return ::tcgetattr(fd, &now) == 0 && now.c_lflag == mode.c_lflag && now.c_iflag == mode.c_iflag &&
           now.c_oflag == mode.c_oflag && now.c_cc[VMIN] == mode.c_cc[VMIN] && now.c_cc[VTIME] == mode.c_cc[VTIME];
}

// A person at the far end of a pseudo-terminal (its master), on a thread of their own: reads
// everything the terminal shows and takes the steps in order. Typing never blocks the person, so
// that the terminal is read while the program's echo comes: a terminal nobody reads fills, and the
// program writing to it waits. A step whose text does not show within 20 seconds is missed: the
// person hangs up (closes the master), which ends the program's input. The person leaves once the
// terminal has gone (every descriptor of its other end closed), or, when `ended` is a descriptor (a
// process's pidfd), once it is readable and what is left has been read, or when the object goes;
// the master is closed then.
class TerminalPerson {
public:
    // A size the person gives the terminal's window.
    struct Window {
        unsigned short columns;
        unsigned short rows;
    };
    // What the person does once the terminal shows `shows` (found after the text the step before
    // waited for; an empty one at once): gives the window the size `window` when there is one (the
    // terminal's driver tells its foreground process group with SIGWINCH), takes `act` (may be
    // empty), then types `keys`. With `readAgainWhen`, the person then stops reading until it holds
    // (for 20 seconds at most).
    struct Step {
        std::string shows;
        std::string keys;
        std::function<void()> act = {};
        std::function<bool()> readAgainWhen = {};
        std::optional<Window> window = {};
    };

    TerminalPerson(int master, std::vector<Step> steps, int ended = -1)
        : master_(master), ended_(ended), steps_(std::move(steps)) {
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (::pipe2(leave_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        thread_ = std::thread([this] { work(); });
    }
    ~TerminalPerson() {
        (void)!::write(leave_[1], "l", 1);
        finish();
        for (const int fd : {master_, leave_[0], leave_[1]}) {
            if (fd >= 0) ::close(fd);
        }
    }
    TerminalPerson(const TerminalPerson&) = delete;
    TerminalPerson& operator=(const TerminalPerson&) = delete;

    // Waits until the person has left.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    // What the terminal showed; once finished.
    const std::string& shown() const { return shown_; }
    // The texts of the steps that did not show; once finished.
    const std::vector<std::string>& missed() const { return missed_; }
    // The widths the window took, in order, each from the byte of shown() the terminal showed next;
    // once finished.
    const std::vector<TerminalScreen::Window>& resizes() const { return resizes_; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLimit{20};

    void work() {
        std::size_t step = 0;
        std::size_t from = 0;
        std::string typing;
        std::function<bool()> readAgainWhen;
        auto limit = Clock::now() + kLimit;
        for (;;) {
            while (step < steps_.size() && !readAgainWhen) {
                const std::size_t at = shown_.find(steps_[step].shows, from);
                if (at == std::string::npos) break;
                from = at + steps_[step].shows.size();
                if (const std::optional<Window>& window = steps_[step].window) {
                    const winsize size{window->rows, window->columns, 0, 0};
                    if (::ioctl(master_, TIOCSWINSZ, &size) == 0) resizes_.push_back({shown_.size(), window->columns});
                }
                if (steps_[step].act) steps_[step].act();
                typing += steps_[step].keys;
                readAgainWhen = steps_[step].readAgainWhen;
                ++step;
                limit = Clock::now() + kLimit;
            }
            if (readAgainWhen && typing.empty()) {
                while (!readAgainWhen() && Clock::now() < limit) {
                    ::poll(nullptr, 0, 10);
                }
                readAgainWhen = nullptr;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
            if (step < steps_.size() && left <= 0) {
                hangUp(step);
                return;
            }
            const short reading = readAgainWhen ? 0 : POLLIN;
            pollfd ready[] = {{master_, static_cast<short>(reading | (typing.empty() ? 0 : POLLOUT)), 0},
                              {leave_[0], POLLIN, 0},
                              {ended_, POLLIN, 0}};
            if (::poll(ready, ended_ >= 0 ? 3 : 2, step < steps_.size() ? static_cast<int>(left) : -1) < 0) continue;
            if (ready[1].revents & POLLIN) {
                markMissed(step);
                return;
            }
            if (ready[0].revents & POLLOUT) {
                const ssize_t typed = ::write(master_, typing.data(), typing.size());
                if (typed > 0) typing.erase(0, static_cast<std::size_t>(typed));
            }
            const bool programEnded = ended_ >= 0 && (ready[2].revents & POLLIN);
            if (reading != 0 && ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) || programEnded)) {
                // Once the program has ended, what it left is read to the end.
                char bytes[4096];
                ssize_t count = 0;
                while ((count = ::read(master_, bytes, sizeof bytes)) > 0) {
                    shown_.append(bytes, static_cast<std::size_t>(count));
                    if (!programEnded) break;
                }
                if (programEnded || count == 0 || (count < 0 && errno != EAGAIN)) {
                    markMissed(step);
                    return;
                }
            }
        }
    }

    // The steps from `step` on were missed.
    void markMissed(std::size_t step) {
        for (; step < steps_.size(); ++step) missed_.push_back(steps_[step].shows);
    }
    void hangUp(std::size_t step) {
        markMissed(step);
        ::close(std::exchange(master_, -1));
    }

    int master_;
    int ended_;
    int leave_[2] = {-1, -1};
    std::vector<Step> steps_;
    std::string shown_;
    std::vector<std::string> missed_;
    std::vector<TerminalScreen::Window> resizes_;
    std::thread thread_;
};

}  // namespace test_support
