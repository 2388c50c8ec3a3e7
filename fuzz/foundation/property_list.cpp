// Feeds arbitrary bytes to the property-list reader (XML and binary) and writes back what it read.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<fnd::Value> value = fnd::PropertyList::parse(bytes);
    if (value) {
        (void)fnd::PropertyList::serialize(*value, fnd::PropertyList::Format::Binary);
        (void)value->description();
    }
    return 0;
}
