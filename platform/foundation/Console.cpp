#include "Console.h"

#include "CrashRoad.h"
#include "TerminalText.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace fnd {

namespace {

struct State {
    CrashRoad::Mutex mutex{"console"};
    bool terminal = false;
    std::string path = Console::kSystemLogPath;
    int socket = -1;

    ~State() { closeSocket(); }

    void closeSocket() {
        if (socket >= 0) {
            ::close(socket);
        }
        socket = -1;
    }

    // A log that is not there is looked for again a second later at the soonest.
    bool connectSocket() {
        const auto now = std::chrono::steady_clock::now();
        if (now < nextAttempt) {
            return false;
        }
        nextAttempt = now + std::chrono::seconds(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (socket >= 0 && ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            closeSocket();
        }
        if (socket >= 0) {
            nextAttempt = {};
        }
        return socket >= 0;
    }

    // One message to the system log. A log whose queue is full gets a moment to take it; one that
    // stays full loses it, and the messages after it until it takes one again, rather than hold the
    // program up. One that went away (restarted) is connected to anew, once.
    void send(const std::string& message) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (socket < 0 && !connectSocket()) {
                return;
            }
            if (sendWaiting(message)) {
                return;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                congested = true;
                return;
            }
            closeSocket();
        }
    }

    bool sendWaiting(const std::string& message) {
        if (::send(socket, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            congested = false;
            return true;
        }
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || congested) {
            return false;
        }
        pollfd writable{socket, POLLOUT, 0};
        if (::poll(&writable, 1, kPatienceMilliseconds) != 1) {
            errno = EAGAIN;
            return false;
        }
        if (::send(socket, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) {
            return true;
        }
        return false;
    }

    static constexpr int kPatienceMilliseconds = 200;
    bool congested = false;
    std::chrono::steady_clock::time_point nextAttempt{};
};

State& state() {
    static State instance;
    return instance;
}

int severity(Console::Priority priority) {
    switch (priority) {
    case Console::Priority::Debug: return LOG_DEBUG;
    case Console::Priority::Info: return LOG_INFO;
    case Console::Priority::Warning: return LOG_WARNING;
    case Console::Priority::Error: return LOG_ERR;
    }
    return LOG_INFO;
}

void writeAll(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The length of the first piece of `line` that fits a message, not cutting a UTF-8 character.
std::size_t pieceLength(std::string_view line) {
    if (line.size() <= Console::kMessageLength) {
        return line.size();
    }
    std::size_t cut = Console::kMessageLength;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut > 0 ? cut : Console::kMessageLength;
}

// `text` for the terminal: TerminalText::printable, but a carriage return that ends a line with
// its line feed stays, as the end of the line it is (it only takes the cursor back to where the
// line feed starts the next line anyway).
std::string terminalCopy(std::string_view text) {
    std::string shown;
    for (std::string_view rest = text;;) {
        const std::size_t lineEnd = rest.find("\r\n");
        shown += TerminalText::printable(rest.substr(0, lineEnd));
        if (lineEnd == std::string_view::npos) return shown;
        shown += "\r\n";
        rest.remove_prefix(lineEnd + 2);
    }
}

}  // namespace

void Console::write(std::string_view text, Priority priority) {
    const std::string head = "<" + std::to_string(LOG_AUTHPRIV | severity(priority)) + ">" +
                             program_invocation_short_name + "[" + std::to_string(::getpid()) + "]: ";
    State& s = state();
    const CrashRoad::Lock lock(s.mutex);
    if (!lock.owns()) return;
    if (s.terminal) {
        writeAll(STDERR_FILENO, terminalCopy(text));
    }
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string printable = TerminalText::printable(line);
        for (std::string_view unsent = printable; !unsent.empty();) {
            const std::size_t length = pieceLength(unsent);
            s.send(head + std::string(unsent.substr(0, length)));
            unsent.remove_prefix(length);
        }
    }
}

void Console::showOnTerminal(bool shown) {
    const CrashRoad::Lock lock(state().mutex);
    state().terminal = shown;
}

bool Console::showsOnTerminal() {
    const CrashRoad::Lock lock(state().mutex);
    return state().terminal;
}

void Console::setSystemLogPath(const std::string& path) {
    const CrashRoad::Lock lock(state().mutex);
    state().closeSocket();
    state().path = path;
    state().nextAttempt = {};
    state().congested = false;
}

}  // namespace fnd
