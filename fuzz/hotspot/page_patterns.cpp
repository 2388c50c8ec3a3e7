// The one-pass readers of gateway pages and balance replies against the regular expressions they
// stand for, on arbitrary bytes: the WISPr block, the meta refreshes (first and last "url="), the
// script location and the balance reply's two elements must give what the patterns give. PCRE2
// runs them as fnd::Regex does (a UTF-8 page character by character, any other byte by byte), with
// its own generous limits (an input on which a pattern gives up decides nothing), and with the
// readers' case rule: an ASCII letter matches itself in either case and nothing else. (PCRE2's own
// caseless matching of a UTF-8 page also takes U+017F for "s" and U+212A for "k", which the
// readers rightly do not.) Inputs stop at 4 KiB: the patterns take time growing with the
// square of the input.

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

// `pattern` with each ASCII letter outside an escape written as both its cases ("a" as "[aA]",
// within a class as "aA").
std::string bothCases(std::string_view pattern) {
    std::string written;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            written.append(pattern.substr(i++, 2));
            continue;
        }
        if (c == '[' || c == ']') inClass = c == '[';
        const char lower = static_cast<char>(c | 0x20);
        if (lower < 'a' || lower > 'z') {
            written += c;
            continue;
        }
        const std::string cases{lower, static_cast<char>(lower & ~0x20)};
        written += inClass ? cases : "[" + cases + "]";
    }
    return written;
}

// A pattern compiled for UTF-8 subjects and for all others, as fnd::Regex does, its ASCII letters
// matching either case.
class Pattern {
public:
    explicit Pattern(const char* text)
        : m_Utf(compile(bothCases(text), PCRE2_UTF)), m_Bytes(compile(bothCases(text), 0)) {}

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
    static Code compile(const std::string& text, uint32_t flags) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.c_str()), text.size(), flags | PCRE2_DOLLAR_ENDONLY,
                                &error, &offset, nullptr),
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
