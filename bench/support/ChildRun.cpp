/*
 * Runs whole programs from a process forked before the bench grows and reports each program's time
 * and peak memory. The constructor forks that process and keeps one pipe to send requests and one
 * to read replies. A request is a 64-bit length followed by the arguments, each ending in a NUL
 * byte. The forked process spawns the program, waits for it, and writes the ChildRun bytes back.
 * Each call to run blocks until its reply arrives, so requests are served one at a time. The
 * destructor closes both pipes, which ends the forked process, and then reaps it.
 */
#include "ChildRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace benchfloor {

namespace {

bool writeAll(int fd, const void* bytes, std::size_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EINTR) continue;
        // A write that returns zero counts as a failure, so the loop cannot spin without making
        // progress.
        if (written <= 0) return false;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, void* bytes, std::size_t size) {
    char* next = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t count = ::read(fd, next, size);
        if (count < 0 && errno == EINTR) continue;
        // End of file (a count of 0) returns false; serve depends on this to notice that the
        // requests pipe was closed.
        if (count <= 0) return false;
        next += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// Starts the NUL-separated arguments in `request` and waits for the program; a run whose program
// could not start has exit status 127.
ChildRun start(const std::string& request) {
    std::vector<char*> arguments;
    // For example, "a\0bc\0" yields "a" (next start 2) and then "bc" (next start 5, which is the
    // size), and the loop stops.
    for (std::size_t at = 0; at < request.size(); at = request.find('\0', at) + 1)
        arguments.push_back(const_cast<char*>(request.data() + at));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    ChildRun run;
    const auto begin = std::chrono::steady_clock::now();
    pid_t child = 0;
    // posix_spawn does not search PATH, so arguments[0] must be a path.
    const int failure = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        // run turns 127 into an exception.
        run.exitStatus = 127;
        return run;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 fills in the child's own resource usage; on Linux ru_maxrss is in kilobytes, hence the
    // division by 1024 below.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakRssMegabytes = double(usage.ru_maxrss) / 1024.0;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The small process: runs each request until its requests end.
[[noreturn]] void serve(int requests, int replies) {
    for (;;) {
        std::uint64_t size = 0;
        // End of file at a length means the runner was destroyed, which is the normal exit; a
        // request cut short exits with status 1.
        if (!readAll(requests, &size, sizeof size)) ::_exit(0);
        std::string request(size, '\0');
        if (!readAll(requests, request.data(), size)) ::_exit(1);
        const ChildRun run = start(request);
        // The raw struct is sent because both ends are the same program after fork, so its layout
        // matches.
        if (!writeAll(replies, &run, sizeof run)) ::_exit(1);
    }
}

}  // namespace

ChildRunner::ChildRunner() {
    int toRunner[2];
    int fromRunner[2];
    // O_CLOEXEC keeps these pipe ends out of the spawned programs, so they cannot hold the pipes
    // open.
    if (::pipe2(toRunner, O_CLOEXEC) != 0 || ::pipe2(fromRunner, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the pipes of the child runner");
    runner_ = ::fork();
    if (runner_ < 0) throw std::runtime_error("cannot start the child runner");
    if (runner_ == 0) {
        ::close(toRunner[1]);
        ::close(fromRunner[0]);
        // serve never returns, so the child never reaches the parent's code below.
        serve(toRunner[0], fromRunner[1]);
    }
    ::close(toRunner[0]);
    ::close(fromRunner[1]);
    requests_ = toRunner[1];
    replies_ = fromRunner[0];
}

ChildRunner::~ChildRunner() {
    ::close(requests_);
    ::close(replies_);
    // Closing requests_ above makes serve read end of file and exit; waitpid then reaps it.
    int status = 0;
    while (::waitpid(runner_, &status, 0) < 0 && errno == EINTR) {
    }
}

ChildRun ChildRunner::run(const std::vector<std::string>& argv) const {
    std::string request;
    for (const std::string& argument : argv) {
        request += argument;
        request += '\0';
    }
    const std::uint64_t size = request.size();
    ChildRun run;
    if (!writeAll(requests_, &size, sizeof size) || !writeAll(requests_, request.data(), request.size()) ||
        !readAll(replies_, &run, sizeof run)) {
        throw std::runtime_error("the child runner stopped");
    }
    // 127 is the status that start sets when the spawn failed.
    if (run.exitStatus == 127) throw std::runtime_error("cannot start " + argv.front());
    return run;
}

}  // namespace benchfloor
