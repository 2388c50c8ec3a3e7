// Feeds arbitrary bytes to the pull reader and touches everything it reports.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "XmlPullReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fnd::XmlPullReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t reads = 0;
    std::size_t seen = 0;
    while (reader.read()) {
        if (++reads > size + 1) {
            __builtin_trap();  // more nodes than bytes: the reader is not moving on
        }
        seen += reader.nodeName().size() + reader.nodeData().size();
        for (std::size_t i = 0; i < reader.attributeCount(); ++i) {
            seen += reader.attributeName(i).size() + reader.attributeValue(i).size();
            seen += reader.attribute(reader.attributeName(i)).has_value();
        }
    }
    return seen == SIZE_MAX ? 1 : 0;
}
