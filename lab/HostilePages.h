#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lab {

// Pages and replies a hostile peer may send to a reader of outside input: one opening repeated up
// to a size. A reader that starts over at each opening and runs to the end of the page from there
// takes time that grows with the square of such a page; a linear reader goes through it once.
class HostilePages {
public:
    // `unit` repeated until the text has `size` bytes (the last copy cut short), then `ending`.
    static std::string repeated(std::string_view unit, std::size_t size, std::string_view ending = {});
    // Units that differ from each other, `opening` + a decimal count + `closing` (0, 1, 2, ...),
    // until the text has `size` bytes (the last one cut short).
    static std::string counted(std::string_view opening, std::string_view closing, std::size_t size);
};

}  // namespace lab
