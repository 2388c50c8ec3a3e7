#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace benchfloor {

// One reader of pages on one hostile shape: `page(size)` makes a page of about `size` bytes, `read`
// reads it as the program does.
struct HostilePageRead {
    const char* reader;
    const char* shape;
    std::function<std::string(std::size_t)> page;
    std::function<void(const std::string&)> read;
};

// Registers "<prefix>/<reader>/<shape>" for each row, timed on a page of 100 KB and of `largest`
// bytes, with the bytes read per second: a reader that starts over at each opening shows a rate
// that falls with the size.
void registerHostilePageReads(const std::string& prefix, const std::vector<HostilePageRead>& rows, std::size_t largest);

}  // namespace benchfloor
