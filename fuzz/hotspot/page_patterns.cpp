// The one-pass readers of gateway pages and balance replies against the regular expressions they
// stand for, on arbitrary bytes: the WISPr block, the meta refreshes (first and last "url="), the
// script location and the balance reply's two elements must give what the patterns give (PCRE2 as
// fnd::Regex runs it, but with PCRE2's own generous limits; an input on which a pattern gives up
// decides nothing). Inputs stop at 4 KiB: the patterns take time growing with the square of the
// input.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "PortalRedirect.h"
#include "TimeCardBalanceRequest.h"
#include "Utf8.h"
#include "WisprPatterns.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t kLongestInput = 4096;

// A pattern compiled for UTF-8 subjects and for all others, ignoring case, as fnd::Regex does.
class Pattern {
public:
    explicit Pattern(const char* text) : m_Utf(compile(text, PCRE2_UTF)), m_Bytes(compile(text, 0)) {}

    // Group `group` of the first match as a part of `subject`; `gaveUp` when a limit ended the match.
    std::optional<std::string_view> find(std::string_view subject, std::size_t group, bool& gaveUp) const {
        const bool utf = fnd::Utf8::isValid(subject);
        const pcre2_code* code = utf ? m_Utf.get() : m_Bytes.get();
        const std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
            pcre2_match_data_create_from_pattern(code, nullptr), pcre2_match_data_free);
        const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                                       data.get(), nullptr);
        if (result == PCRE2_ERROR_NOMATCH) return std::nullopt;
        if (result <= 0 || static_cast<std::size_t>(result) <= group) {
            gaveUp = gaveUp || result < 0;
            return std::nullopt;
        }
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
        return subject.substr(offsets[2 * group], offsets[2 * group + 1] - offsets[2 * group]);
    }

private:
    using Code = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
    static Code compile(const char* text, uint32_t flags) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text), PCRE2_ZERO_TERMINATED,
                                flags | PCRE2_CASELESS | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr),
                  pcre2_code_free);
        if (!code) __builtin_trap();
        return code;
    }
    Code m_Utf;
    Code m_Bytes;
};

struct Patterns {
    Pattern wisprBlock{R"(<\?xml\s+[\s\S]+?</WISPAccessGatewayParam>)"};
    Pattern metaFirst{R"(<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+?url=(.+?)\s*")"};
    Pattern metaLast{R"(<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+url=(.+?)\s*")"};
    // The first bracket holds a full stop and a real line feed.
    Pattern script{"[.\n]*<script[\\s\\S]*>\\S*\\s*window.location.href\\s*=\\s*\"(.+?)\";\\s*\\S*</script>"};
    Pattern resultCode{R"(<resultCode .+?>(\d+?)</resultCode>)"};
    Pattern balance{R"(<balance .+?>([\d.\-+]+?)</balance>)"};
};

// The same part of the page: the same place, not only the same text.
bool same(std::optional<std::string_view> a, std::optional<std::string_view> b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->data() == b->data() && a->size() == b->size());
}

std::optional<std::int32_t> balanceByPatterns(const Patterns& patterns, std::string_view reply, bool& gaveUp) {
    const auto code = patterns.resultCode.find(reply, 1, gaveUp);
    if (!code || code->front() != '0') return std::nullopt;
    const auto balance = patterns.balance.find(reply, 1, gaveUp);
    if (!balance) return std::nullopt;
    const double seconds = std::floor(std::strtod(std::string(balance->substr(0, 31)).c_str(), nullptr) * -3600.0);
    if (!(seconds > std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (seconds > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(seconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLongestInput) return 0;
    static const Patterns patterns;
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    bool gaveUp = false;
    const bool agree = same(WisprPatterns::wisprBlock(page), patterns.wisprBlock.find(page, 0, gaveUp)) &&
                       same(PortalRedirect::metaRefreshFirstUrl(page), patterns.metaFirst.find(page, 1, gaveUp)) &&
                       same(PortalRedirect::metaRefreshLastUrl(page), patterns.metaLast.find(page, 1, gaveUp)) &&
                       same(PortalRedirect::scriptLocation(page), patterns.script.find(page, 1, gaveUp)) &&
                       TimeCardBalanceRequest::secondsInReply(page) == balanceByPatterns(patterns, page, gaveUp);
    if (!agree && !gaveUp) __builtin_trap();
    return 0;
}
