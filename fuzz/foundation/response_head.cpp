// Response head lines as libcurl hands them over, and the Content-Range field of a resumed
// download. The input is split into lines at each line feed (kept); every line is also read as a
// Content-Range value.
#include "ContentRange.h"
#include "ResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    fnd::ResponseHead head;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
        input.remove_prefix(line.size());

        const fnd::ResponseHead::Line kind = head.read(line);
        if (kind == fnd::ResponseHead::Line::End && !head.complete()) std::abort();
        if (kind == fnd::ResponseHead::Line::Status && (!head.fields().empty() || head.complete())) std::abort();
        if (head.status() < -99 || head.status() > 999) std::abort();

        if (const auto range = fnd::ContentRange::parse(line)) {
            if (range->first < 0 || range->total < -1) std::abort();
        }
    }
    return 0;
}
