// Feeds arbitrary text to the address reader that the social kits and the microblog authorise page
// use for addresses other apps and pages hand to the application.

#include <cstddef>
#include <cstdint>
#include <string>

#include "URLComponents.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto components = fnd::URLComponents::parse(text)) {
        (void)components->queryValue("code");
        for (const auto& [name, value] : components->queryItems()) (void)(name.size() + value.size());
    }
    return 0;
}
