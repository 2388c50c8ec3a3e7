// The roaming library's readers of text a gateway or the phone book supplies: addresses (made
// absolute, checked, escaped, their query and form parameters), numbers, and the login-body
// template. The input is split at its first two NUL bytes into the fields each reader takes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BRQLoginTemplate.h"
#include "BRQNumberText.h"
#include "BRQUrlText.h"
#include "InputFields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string_view> fields = fuzz_support::fieldsAtNul(data, size, 3);
    const std::string first(fields[0]);
    const std::string second(fields[1]);

    std::size_t seen = BRQUrlText::absolute(first, second).size();
    seen += BRQUrlText::parses(first) ? 1 : 0;
    seen += BRQUrlText::percentEscaped(first).size();
    seen += BRQUrlText::query(first).size();
    seen += BRQUrlText::parameterString(first).size();
    for (const auto& [name, value] : BRQUrlText::parameters(first)) seen += name.size() + value.size();
    seen += BRQUrlText::formDecoded(first).size();

    seen += static_cast<std::size_t>(BRQNumberText::intValue(first) & 1);
    seen += static_cast<std::size_t>(BRQNumberText::longLongValue(first) & 1);
    seen += BRQNumberText::floatValue(first) > 0 ? 1 : 0;

    // Values are copied, never read as placeholders: the filled body holds each value's
    // encoded form and no more placeholders than the template had.
    const std::string filled = BRQLoginTemplate::fill(second, {std::string(fields[2]), first});
    seen += filled.size();
    return seen == SIZE_MAX ? 1 : 0;
}
