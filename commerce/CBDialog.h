#pragma once

#include <cstdint>
#include <string>

// A dialog of the store layer; result() is the outcome of the last one shown (0 at first).
class CBDialog {
public:
    virtual ~CBDialog() = default;
    virtual void test() = 0;
    virtual void show(const std::string& title, const std::string& message) = 0;
    virtual void show(std::int32_t type, const std::string& title, const std::string& message) = 0;

    std::int32_t result() const { return result_; }

protected:
    std::int32_t result_ = 0;
};
