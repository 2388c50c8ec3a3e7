#pragma once

#include "Console.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A system log of the test's own: a datagram socket in a fresh folder, to which fnd::Console sends
// while the listener lives (the real system log's path again afterwards), read on a thread of its
// own so that no burst of messages waits on the test.
class SystemLogListener {
public:
    SystemLogListener() {
        char pattern[] = "/tmp/syslog-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made == nullptr) {
            ADD_FAILURE() << "no folder for the system log: " << std::strerror(errno);
            return;
        }
        folder_ = made;
        path_ = folder_ + "/log";
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ADD_FAILURE() << "cannot listen at " << path_ << ": " << std::strerror(errno);
            return;
        }
        reader_ = std::thread([this] { read(); });
        fnd::Console::setSystemLogPath(path_);
    }

    ~SystemLogListener() {
        fnd::Console::setSystemLogPath(fnd::Console::kSystemLogPath);
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (socket_ >= 0) ::close(socket_);
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    SystemLogListener(const SystemLogListener&) = delete;
    SystemLogListener& operator=(const SystemLogListener&) = delete;

    // The messages received, once the reader has taken every one sent so far.
    std::vector<std::string> messages() {
        // A message sent is in the socket's queue: the reader has it once the queue is empty.
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(taken_.wait_for(lock, std::chrono::seconds(10), [this] { return !pending(); }))
            << "the system log's messages were not all read";
        return messages_;
    }

    // The texts of the messages, after their "<priority>program[pid]: " heads.
    std::vector<std::string> texts() {
        std::vector<std::string> texts;
        for (const std::string& message : messages()) {
            const auto head = message.find("]: ");
            texts.push_back(head == std::string::npos ? message : message.substr(head + 3));
        }
        return texts;
    }

    // Everything received, one text a line.
    std::string joined() {
        std::string all;
        for (const std::string& text : texts()) all += text + "\n";
        return all;
    }

private:
    bool pending() const {
        pollfd readable{socket_, POLLIN, 0};
        return ::poll(&readable, 1, 0) == 1;
    }

    void read() {
        std::vector<char> buffer(1 << 16);
        while (!stop_) {
            pollfd readable{socket_, POLLIN, 0};
            if (::poll(&readable, 1, 10) != 1) continue;
            std::lock_guard lock(mutex_);
            const ssize_t length = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (length >= 0) messages_.emplace_back(buffer.data(), static_cast<std::size_t>(length));
            taken_.notify_all();
        }
    }

    std::string folder_;
    std::string path_;
    int socket_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable taken_;
    std::vector<std::string> messages_;
};
