#pragma once

#include <stdexcept>

namespace ui {

// What the driver could not do, in words for a person ("no view shows \"登录\"").
class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ui
