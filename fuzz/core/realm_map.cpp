// A downloaded realm map ("pmap.xml") on arbitrary bytes: the provinces it holds, then each of
// its account patterns compiled and tried on login names, as choosing a login realm does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ProvinceMapper.h"
#include "Regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::string_view tail = document.substr(document.size() > 24 ? document.size() - 24 : 0);
    std::size_t seen = 0;
    for (const ProvinceMapper::Province& province : ProvinceMapper::ParseProvinces(document)) {
        for (const auto* patterns : {&province.phsPatterns, &province.cdmaPatterns}) {
            for (const std::string& pattern : *patterns) {
                const fnd::Regex regex(pattern);
                for (const std::string_view name : {std::string_view("13301234567"), std::string_view("CH123456789"),
                                                    std::string_view("075512345678"), tail}) {
                    seen += regex.contains(name) ? 1 : 0;
                }
            }
        }
        seen += province.id.size() + province.name.size() + province.phsRealm.size() + province.cdmaRealm.size();
    }
    seen += ProvinceMapper::IsMobile(tail) ? 1 : 0;
    seen += ProvinceMapper::IsTimeCard(tail) ? 1 : 0;
    return seen == SIZE_MAX ? 1 : 0;
}
