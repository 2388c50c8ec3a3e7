// Feeds arbitrary bytes to the keyed-archive reader and archives again what it read.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<fnd::Value> root = fnd::KeyedArchive::unarchiveObject(bytes);
    if (root) {
        const std::optional<std::string> again = fnd::KeyedArchive::archivedData(*root);
        if (again) (void)fnd::KeyedArchive::unarchiveObject(*again);
    }
    return 0;
}
