#pragma once

#include <spdlog/formatter.h>

#include <memory>

// The line layout of the roaming log, on the console and in the file:
// "<time> : <file name>:<line>: <LEVEL> : <message>", the time as "yyyy-MM-dd HH:mm:ss.SSS Z" in
// local time, the file name without its folders.
class BriscaLayout : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& event, spdlog::memory_buf_t& destination) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};
