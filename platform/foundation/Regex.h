#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

// A compiled regular expression (Perl syntax, PCRE2; a pattern matched often is run as machine
// code made by PCRE2's JIT compiler). Compile once and reuse: a Regex is immutable after
// construction, cheap to copy (copies share the compiled code) and safe to use from several threads
// at once.
//
// Subjects that are valid UTF-8 are matched character by character; any other subject (a page in
// another encoding, binary data) is matched byte by byte, so such input still matches instead of
// failing. "$" matches only at the very end (or at line ends with Multiline); "." does not match a
// line feed unless DotMatchesNewline is given. All offsets are byte offsets.
//
// Every match runs under limits, so that a pattern that backtracks without end on some subject
// (nested repeats such as "(a+)+b") gives up instead of holding its thread: from any one start
// position at most 100,000 backtracking steps plus 4 per byte of the subject (a lazy scan through
// the whole subject takes about one per byte), and at most 64 MiB of backtracking memory. A match
// that gives up counts as no match and is written to the log as a warning naming the pattern.
// The limits bound the work from one start position only: a pattern that scans to the end of the
// subject from every start still takes time growing with the square of the subject, so readers of
// large outside input find their places with linear scans and match patterns on what they found.
class Regex {
public:
    enum Option : unsigned {
        None = 0,
        IgnoreCase = 1u << 0,
        DotMatchesNewline = 1u << 1,
        Multiline = 1u << 2,  // "^" and "$" also match at the start and end of each line
    };

    class Match {
    public:
        // The number of groups, group 0 (the whole match) included.
        std::size_t groupCount() const { return groups_.size(); }
        // Whether group `index` took part in the match.
        bool hasGroup(std::size_t index) const;
        // The text of group `index`; empty when it did not take part.
        std::string group(std::size_t index = 0) const;
        // Byte offsets of group `index` in the subject; npos when it did not take part.
        std::size_t start(std::size_t index = 0) const;
        std::size_t end(std::size_t index = 0) const;

    private:
        friend class Regex;
        struct Group {
            std::size_t start = std::string::npos;
            std::size_t end = std::string::npos;
            std::string text;
        };
        std::vector<Group> groups_;
    };

    // Compiles `pattern`. A bad pattern gives a Regex that never matches; valid() and error() tell.
    explicit Regex(std::string_view pattern, unsigned options = None);

    bool valid() const;
    // What is wrong with the pattern (with the offset), or empty.
    const std::string& error() const;

    // The first match starting at or after byte `offset`.
    std::optional<Match> search(std::string_view subject, std::size_t offset = 0) const;
    // Whether the pattern matches somewhere in the subject.
    bool contains(std::string_view subject) const;
    // Whether the pattern matches the whole subject.
    bool matchesWhole(std::string_view subject) const;
    // Every non-overlapping match, left to right.
    std::vector<Match> searchAll(std::string_view subject) const;
    // The subject with the first (or every) match replaced by `replacement`, in which "$n" or
    // "${n}" stands for group n and "$$" for "$". Nothing (and `error` set) when the replacement
    // names a group the pattern does not have or is malformed.
    std::optional<std::string> replace(std::string_view subject, std::string_view replacement, bool all = true,
                                       std::string* error = nullptr) const;

    Regex(const Regex&);
    Regex& operator=(const Regex&);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace fnd
