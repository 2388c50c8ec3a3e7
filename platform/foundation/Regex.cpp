#define PCRE2_CODE_UNIT_WIDTH 8
#include "Regex.h"

#include "Log.h"
#include "Utf8.h"

#include <pcre2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace fnd {

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using CodePointer = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPointer = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContextPointer = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;

// The limits every match runs under (see Regex.h): backtracking steps from any one start position,
// a floor plus a share per byte of the subject, so that a lazy scan through a long subject still
// ends while nested repeats on a short one give up at once; and backtracking memory.
constexpr uint32_t kStepsPerStart = 100'000;
constexpr uint32_t kStepsPerSubjectByte = 4;
constexpr uint32_t kBacktrackingKibibytes = 64 * 1024;

// This thread's match context, set to the limits for a subject of `size` bytes.
pcre2_match_context* limitsFor(std::size_t size) {
    thread_local const MatchContextPointer context(pcre2_match_context_create(nullptr));
    if (!context) return nullptr;
    const std::size_t steps = kStepsPerStart + std::min<std::size_t>(size, UINT32_MAX) * kStepsPerSubjectByte;
    pcre2_set_match_limit(context.get(), static_cast<uint32_t>(std::min<std::size_t>(steps, UINT32_MAX)));
    pcre2_set_heap_limit(context.get(), kBacktrackingKibibytes);
    return context.get();
}

std::string errorText(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
    return length < 0 ? "error " + std::to_string(code)
                      : std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

CodePointer compileCode(std::string_view pattern, uint32_t flags, std::string* error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    CodePointer code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                   &errorCode, &errorOffset, nullptr));
    if (!code) {
        *error = errorText(errorCode) + " at offset " + std::to_string(errorOffset);
        return nullptr;
    }
    return code;
}

// A copy of `code` with machine code for the complete matching mode; null without JIT support
// (the interpreter then goes on serving: slower, not wrong).
CodePointer machineCodeCopy(const pcre2_code* code) {
    CodePointer copy(pcre2_code_copy(code));
    std::size_t size = 0;
    if (!copy || pcre2_jit_compile(copy.get(), PCRE2_JIT_COMPLETE) != 0 ||
        pcre2_pattern_info(copy.get(), PCRE2_INFO_JITSIZE, &size) != 0 || size == 0) {
        return nullptr;
    }
    return copy;
}

// How many matches a pattern is served by the interpreter before it gets machine code. The JIT
// compiler is large and slow to start: most patterns are matched a few times (a page's tags, an
// address's parts), and those are served sooner, with far fewer pages of code in memory, without
// it; a pattern matched over and over (a lookup table, a list) soon runs as machine code.
constexpr unsigned kMatchesBeforeMachineCode = 32;

}  // namespace

struct Regex::Compiled {
    CodePointer utf;    // for subjects that are valid UTF-8
    CodePointer bytes;  // for every other subject
    std::string error;
    std::string pattern;

    // The code for a subject, counting the match: the machine-code copy once it is made, else the
    // interpreted code (making the copies when this match is the one that earns them).
    const pcre2_code* codeFor(bool utfSubject) const {
        if (!machineCodeReady.load(std::memory_order_acquire) &&
            matches.fetch_add(1, std::memory_order_relaxed) + 1 >= kMatchesBeforeMachineCode) {
            std::call_once(machineCodeOnce, [this] {
                utfMachineCode = machineCodeCopy(utf.get());
                bytesMachineCode = machineCodeCopy(bytes.get());
                machineCodeReady.store(true, std::memory_order_release);
            });
        }
        const pcre2_code* interpreted = utfSubject ? utf.get() : bytes.get();
        if (!machineCodeReady.load(std::memory_order_acquire)) return interpreted;
        const pcre2_code* machine = utfSubject ? utfMachineCode.get() : bytesMachineCode.get();
        return machine != nullptr ? machine : interpreted;
    }

    // Runs one match; returns the number of groups set (> 0) or a PCRE2 result (<= 0). A match
    // that could not be carried out (a limit reached) is written to the log.
    int run(std::string_view subject, std::size_t offset, uint32_t options, bool utfSubject,
            pcre2_match_data* data) const {
        const pcre2_code* code = codeFor(utfSubject);
        auto start = reinterpret_cast<PCRE2_SPTR>(subject.data());
        pcre2_match_context* limits = limitsFor(subject.size());
        int result;
        if (options == 0 && code != (utfSubject ? utf.get() : bytes.get())) {
            // The fast path into the machine code: a UTF subject here is valid UTF-8 already.
            result = pcre2_jit_match(code, start, subject.size(), offset, 0, data, limits);
        } else {
            if (utfSubject) {
                options |= PCRE2_NO_UTF_CHECK;
            }
            result = pcre2_match(code, start, subject.size(), offset, options, data, limits);
        }
        if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
            // The interpreter keeps its backtracking state on the heap, with a far larger limit.
            result = pcre2_match(code, start, subject.size(), offset, options | PCRE2_NO_JIT, data, limits);
        }
        if (result < 0 && result != PCRE2_ERROR_NOMATCH) reportFailure(result, subject.size());
        return result;
    }

    void reportFailure(int result, std::size_t subjectSize) const {
        constexpr std::size_t kShownPattern = 80;
        Log::warning("regular expression gave up on a subject of " + std::to_string(subjectSize) +
                     " bytes (" + errorText(result) + "): " + pattern.substr(0, kShownPattern) +
                     (pattern.size() > kShownPattern ? "..." : ""));
    }

    Match matchFrom(std::string_view subject, pcre2_match_data* data) const {
        Match match;
        uint32_t count = pcre2_get_ovector_count(data);
        PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        uint32_t groups = 0;
        pcre2_pattern_info(bytes.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
        match.groups_.resize(std::min<std::size_t>(groups + 1, count));
        for (std::size_t i = 0; i < match.groups_.size(); ++i) {
            if (vector[2 * i] == PCRE2_UNSET || vector[2 * i + 1] < vector[2 * i]) {
                continue;
            }
            match.groups_[i].start = vector[2 * i];
            match.groups_[i].end = vector[2 * i + 1];
            match.groups_[i].text = std::string(subject.substr(vector[2 * i], vector[2 * i + 1] - vector[2 * i]));
        }
        return match;
    }

    MatchDataPointer newMatchData() const {
        return MatchDataPointer(pcre2_match_data_create_from_pattern(bytes.get(), nullptr));
    }

private:
    mutable std::atomic<unsigned> matches{0};
    mutable std::once_flag machineCodeOnce;
    mutable std::atomic<bool> machineCodeReady{false};
    // Made once, under machineCodeOnce; null without JIT support.
    mutable CodePointer utfMachineCode;
    mutable CodePointer bytesMachineCode;
};

bool Regex::Match::hasGroup(std::size_t index) const {
    return index < groups_.size() && groups_[index].start != std::string::npos;
}

std::string Regex::Match::group(std::size_t index) const {
    return hasGroup(index) ? groups_[index].text : std::string();
}

std::size_t Regex::Match::start(std::size_t index) const {
    return hasGroup(index) ? groups_[index].start : std::string::npos;
}

std::size_t Regex::Match::end(std::size_t index) const {
    return hasGroup(index) ? groups_[index].end : std::string::npos;
}

Regex::Regex(std::string_view pattern, unsigned options) {
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = pattern;
    uint32_t flags = 0;
    flags |= (options & IgnoreCase) ? PCRE2_CASELESS : 0;
    flags |= (options & DotMatchesNewline) ? PCRE2_DOTALL : 0;
    flags |= (options & Multiline) ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    compiled->utf = compileCode(pattern, flags | PCRE2_UTF, &compiled->error);
    if (compiled->utf) {
        compiled->bytes = compileCode(pattern, flags, &compiled->error);
        if (!compiled->bytes) {
            compiled->utf.reset();
        }
    }
    compiled_ = std::move(compiled);
}

Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

bool Regex::valid() const { return compiled_ && compiled_->utf; }

const std::string& Regex::error() const {
    static const std::string movedFrom = "moved-from regular expression";
    return compiled_ ? compiled_->error : movedFrom;
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t offset) const {
    if (!valid() || offset > subject.size()) {
        return std::nullopt;
    }
    bool utfSubject = Utf8::isValid(subject);
    while (utfSubject && offset < subject.size() && isContinuationByte(subject[offset])) {
        ++offset;
    }
    MatchDataPointer data = compiled_->newMatchData();
    if (!data || compiled_->run(subject, offset, 0, utfSubject, data.get()) <= 0) {
        return std::nullopt;
    }
    return compiled_->matchFrom(subject, data.get());
}

bool Regex::contains(std::string_view subject) const {
    if (!valid()) {
        return false;
    }
    // Only whether it matches counts: one pair of offsets per thread serves every pattern (a match
    // with more groups than that reports 0, "offsets did not fit", which is still a match).
    thread_local const MatchDataPointer data(pcre2_match_data_create(1, nullptr));
    return data && compiled_->run(subject, 0, 0, Utf8::isValid(subject), data.get()) >= 0;
}

bool Regex::matchesWhole(std::string_view subject) const {
    if (!valid()) {
        return false;
    }
    MatchDataPointer data = compiled_->newMatchData();
    return data && compiled_->run(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, Utf8::isValid(subject),
                                  data.get()) > 0;
}

std::vector<Regex::Match> Regex::searchAll(std::string_view subject) const {
    std::vector<Match> matches;
    if (!valid()) {
        return matches;
    }
    bool utfSubject = Utf8::isValid(subject);
    MatchDataPointer data = compiled_->newMatchData();
    if (!data) {
        return matches;
    }
    std::size_t offset = 0;
    uint32_t options = 0;
    while (offset <= subject.size()) {
        int result = compiled_->run(subject, offset, options, utfSubject, data.get());
        if (result == PCRE2_ERROR_NOMATCH && options != 0) {
            // No non-empty match at the place of the last empty one: step over one character.
            options = 0;
            ++offset;
            while (utfSubject && offset < subject.size() && isContinuationByte(subject[offset])) {
                ++offset;
            }
            continue;
        }
        if (result <= 0) {
            break;
        }
        matches.push_back(compiled_->matchFrom(subject, data.get()));
        const Match& last = matches.back();
        offset = last.end();
        // After an empty match, look for a non-empty one at the same place before moving on.
        options = last.start() == last.end() ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    return matches;
}

std::optional<std::string> Regex::replace(std::string_view subject, std::string_view replacement, bool all,
                                          std::string* error) const {
    if (!valid()) {
        if (error != nullptr) {
            *error = "invalid regular expression: " + this->error();
        }
        return std::nullopt;
    }
    bool utfSubject = Utf8::isValid(subject);
    const pcre2_code* code = compiled_->codeFor(utfSubject);
    uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | (all ? PCRE2_SUBSTITUTE_GLOBAL : 0) |
                       (utfSubject ? PCRE2_NO_UTF_CHECK : 0);
    std::string output(subject.size() + replacement.size() + 64, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        PCRE2_SIZE length = output.size();
        int result = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, options,
                                      nullptr, limitsFor(subject.size()),
                                      reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                                      reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
        if (result == PCRE2_ERROR_NOMEMORY) {
            output.resize(length);  // the length needed, told by OVERFLOW_LENGTH
            continue;
        }
        if (result == PCRE2_ERROR_JIT_STACKLIMIT) {
            options |= PCRE2_NO_JIT;
            continue;
        }
        if (result < 0) {
            if (error != nullptr) {
                *error = errorText(result);
            }
            if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_HEAPLIMIT) {
                compiled_->reportFailure(result, subject.size());
            }
            return std::nullopt;
        }
        output.resize(length);
        return output;
    }
    if (error != nullptr) {
        *error = "replacement result did not fit";
    }
    return std::nullopt;
}

}  // namespace fnd
