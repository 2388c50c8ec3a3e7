#include "BRQCommentRemover.h"

#include "TextHash.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// How the removals are followed without going over the page again for each one.
//
// The text is cut at each "-->" into pieces: a piece is the text up to its "-->" (the closing,
// kept apart from the piece's characters), the last piece has none. Every place where a comment's
// exact text stands is the end of a piece: it starts at a "<!--" of that piece and runs through the
// piece's closing, as its only "-->" is its last three characters. So a removal takes, from each
// piece that ends in the comment's text, that end and the closing, and what is left joins the next
// piece; where a "-->" forms across the join, the piece ends there instead.
//
// The first piece is where the removals happen: its first "<!--" starts the comment that goes
// (time t of the t-th removal), or, with no "<!--" in it but some further on, its closing goes.
// A later piece is brought up to date only when it is needed: its ends (the texts from each of its
// "<!--" through its closing) are looked up among the removed comments by text, the earliest
// removal after the piece was last brought up to date that took one of them is applied, the next
// piece is brought up to that removal's time and joined, and so on to the time asked for. Looking
// up each end of a piece, or each removal since then, whichever are fewer, keeps the work close
// to the page's length on every shape tried. Texts are compared by polynomial hashes and then
// character by character, so a hash that matches by chance changes nothing.

namespace {

using Hash = fnd::TextHash::Value;
constexpr std::string_view kOpening = "<!--";
constexpr std::string_view kClosing = "-->";

// A vector that also grows at its front.
template <typename T>
class TwoEnded {
public:
    std::size_t size() const { return items_.size() - begin_; }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return items_[begin_ + i]; }
    const T& front() const { return items_[begin_]; }
    const T& back() const { return items_.back(); }
    void pushBack(T value) { items_.push_back(value); }
    void popBack() { items_.pop_back(); }
    void popFront() { ++begin_; }
    void pushFront(T value) {
        if (begin_ == 0) {
            const std::size_t room = std::max<std::size_t>(8, size());
            std::vector<T> larger(room + size());
            std::copy(items_.begin(), items_.end(), larger.begin() + static_cast<long>(room));
            items_.swap(larger);
            begin_ = room;
        }
        items_[--begin_] = value;
    }

private:
    std::vector<T> items_;
    std::size_t begin_ = 0;
};

// The characters of a piece at places lo() to hi() - 1, which move only when characters are added
// or taken at an end; once asked to, it keeps sums that give the hash of any part at once. A place
// is never further than the page's length from 0: a piece never holds a character twice.
class PieceText {
public:
    PieceText(fnd::TextHash& hash, Hash closing) : hash_(&hash), closing_(closing) {}

    long lo() const { return lo_; }
    long hi() const { return lo_ + static_cast<long>(chars_.size()); }
    std::size_t size() const { return chars_.size(); }
    char at(long place) const { return chars_[static_cast<std::size_t>(place - lo_)]; }
    bool holds(long place, std::string_view text) const {
        if (place < lo_ || place + static_cast<long>(text.size()) > hi()) return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (at(place + static_cast<long>(i)) != text[i]) return false;
        }
        return true;
    }

    void pushBack(char c) {
        if (hashed_) sums_.pushBack(fnd::TextHash::add(sumTo(hi()), weighted(c, hi())));
        chars_.pushBack(c);
    }
    void pushFront(char c) {
        if (hashed_) {
            sums_.pushFront(first_);
            first_ = fnd::TextHash::subtract(first_, weighted(c, lo_ - 1));
        }
        chars_.pushFront(c);
        --lo_;
    }
    void popBack() {
        if (hashed_) sums_.popBack();
        chars_.popBack();
    }
    void popFront() {
        if (hashed_) {
            first_ = sums_.front();
            sums_.popFront();
        }
        chars_.popFront();
        ++lo_;
    }

    // From now on endHash() may be asked.
    void keepHashes() {
        if (hashed_) return;
        hashed_ = true;
        first_ = 0;
        for (long place = lo_; place < hi(); ++place) {
            sums_.pushBack(fnd::TextHash::add(sumTo(place), weighted(at(place), place)));
        }
    }
    void dropHashes() {
        hashed_ = false;
        sums_ = {};
    }
    // The hash of the characters from `from` to hi() followed by "-->".
    Hash endHash(long from) {
        using fnd::TextHash;
        const Hash characters = TextHash::multiply(TextHash::subtract(sumTo(hi()), sumTo(from)), hash_->power(-from));
        return TextHash::add(characters, TextHash::multiply(closing_, hash_->power(hi() - from)));
    }

private:
    Hash weighted(char c, long place) {
        return fnd::TextHash::multiply(fnd::TextHash::weight(c), hash_->power(place));
    }
    // The sum of the weighted characters before `place`, counted from an origin of its own.
    Hash sumTo(long place) const { return place == lo_ ? first_ : sums_[static_cast<std::size_t>(place - lo_ - 1)]; }

    fnd::TextHash* hash_;
    Hash closing_;  // the hash of "-->"
    long lo_ = 0;
    bool hashed_ = false;
    Hash first_ = 0;
    TwoEnded<char> chars_;
    TwoEnded<Hash> sums_;  // sumTo(lo + 1) to sumTo(hi), when hashed
};

struct Piece {
    Piece(fnd::TextHash& hash, Hash closing) : text(hash, closing) {}

    PieceText text;
    TwoEnded<long> openings;  // where a "<!--" starts that lies wholly in the text, in order
    bool closed = false;      // followed by a "-->"
    int upToDate = 0;         // the removals up to this one are applied
    // Untouched text of the page, from runFrom to runTo, made of whole pieces without "<!--".
    bool isRun = false;
    std::size_t runFrom = 0;
    std::size_t runTo = 0;

    // Where the first "<!--" of the piece and its closing starts: a listed one, else one whose
    // last characters are the closing's first ("<!-->", "<!--->").
    std::optional<long> firstOpening() const {
        if (!openings.empty()) return openings.front();
        return straddling();
    }
    std::optional<long> straddling() const {
        if (!closed) return std::nullopt;
        if (text.holds(text.hi() - 3, "<!-")) return text.hi() - 3;
        if (text.holds(text.hi() - 2, "<!")) return text.hi() - 2;
        return std::nullopt;
    }
    bool hasOpening() const { return firstOpening().has_value(); }
    // Takes the text from `from` on away.
    void cutAt(long from) {
        while (text.hi() > from) text.popBack();
        while (!openings.empty() && openings.back() + static_cast<long>(kOpening.size()) > from) openings.popBack();
    }
};

using PieceAt = std::list<Piece>::iterator;

class Removal {
public:
    explicit Removal(std::string_view page) : page_(page) {
        removedAt_.push_back(0);  // times count from 1
        pieceFromPage(pieces_.end());
    }

    std::string run() {
        const PieceAt front = pieces_.begin();
        while (front->closed) {
            if (const std::optional<long> opening = front->firstOpening()) {
                remember(*front, *opening);
                front->cutAt(*opening);
            } else if (!openingFurtherOn()) {
                break;
            }
            // The comment or the "-->" is gone: the first piece joins the next.
            bringUpToDate(following(front), now());
            join(front);
            front->text.dropHashes();
        }
        std::string text;
        text.reserve(page_.size());
        for (const Piece& piece : pieces_) {
            if (piece.isRun) {
                text.append(page_, piece.runFrom, piece.runTo - piece.runFrom);
                continue;
            }
            for (long place = piece.text.lo(); place < piece.text.hi(); ++place) text += piece.text.at(place);
            if (piece.closed) text += kClosing;
        }
        text.append(page_, std::min(next_, page_.size()));
        return text;
    }

private:
    // A comment text removed once or more, kept in texts_.
    struct Removed {
        std::size_t from;
        std::size_t length;
        Hash hash;
        std::size_t sameHash;  // the next removed text of the same hash, or none
        std::vector<int> times;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Match {
        int time;
        long from;
    };

    int now() const { return static_cast<int>(removedAt_.size()) - 1; }

    // The comment from `opening` through the closing of the first piece is the next one removed.
    void remember(const Piece& piece, long opening) {
        const std::size_t from = texts_.size();
        for (long place = opening; place < piece.text.hi(); ++place) texts_ += piece.text.at(place);
        texts_ += kClosing;
        const std::string_view text = std::string_view(texts_).substr(from);
        const Hash hash = hash_.of(text);
        const auto last = byHash_.try_emplace(hash, kNone).first;
        std::size_t index = last->second;
        while (index != kNone && textOf(removed_[index]) != text) index = removed_[index].sameHash;
        if (index == kNone) {
            index = removed_.size();
            removed_.push_back({from, text.size(), hash, last->second, {}});
            last->second = index;
        } else {
            texts_.resize(from);
        }
        removedAt_.push_back(index);
        removed_[index].times.push_back(now());
    }

    std::string_view textOf(const Removed& removed) const {
        return std::string_view(texts_).substr(removed.from, removed.length);
    }

    // Whether a "<!--" stands anywhere after the first piece (the pieces passed over hold none, so
    // the search goes on from where it found one last time).
    bool openingFurtherOn() {
        PieceAt at = probe_ ? *probe_ : std::next(pieces_.begin());
        for (;; ++at) {
            if (at == pieces_.end()) {
                if (next_ > page_.size()) return false;
                at = pieceWithOpeningFromPage();
                if (at == pieces_.end()) return false;
            }
            if (at->isRun) continue;
            bringUpToDate(at, now());
            if (at->hasOpening()) {
                probe_ = at;
                return true;
            }
        }
    }

    // The piece after `at`, made from the page when it is not yet one of its own.
    PieceAt following(PieceAt at) {
        const PieceAt next = std::next(at);
        if (next == pieces_.end()) return pieceFromPage(next);
        if (!next->isRun) return next;
        Piece& run = *next;
        const std::size_t closing = page_.find(kClosing, run.runFrom);
        const PieceAt made = pieceOf(next, run.runFrom, closing, true);
        run.runFrom = closing + kClosing.size();
        if (run.runFrom == run.runTo) pieces_.erase(next);
        return made;
    }

    // The next piece of the untouched page, before `before`.
    PieceAt pieceFromPage(PieceAt before) {
        const std::size_t closing = page_.find(kClosing, next_);
        const bool closed = closing != std::string_view::npos;
        const PieceAt made = pieceOf(before, next_, closed ? closing : page_.size(), closed);
        next_ = closed ? closing + kClosing.size() : page_.size() + 1;
        return made;
    }

    // The untouched pieces of the page up to the first one that holds a "<!--" go into one run, and
    // that piece is made; the end of the list when no "<!--" is left in the page.
    PieceAt pieceWithOpeningFromPage() {
        const std::size_t opening = page_.find(kOpening, next_);
        if (opening == std::string_view::npos) return pieces_.end();
        // No "-->" overlaps the "<!--", so the last one before it ends the run.
        const std::size_t closing = page_.rfind(kClosing, opening);
        if (closing != std::string_view::npos && closing >= next_) {
            Piece run(hash_, closing_);
            run.isRun = true;
            run.runFrom = next_;
            run.runTo = closing + kClosing.size();
            pieces_.insert(pieces_.end(), std::move(run));
            next_ = closing + kClosing.size();
        }
        return pieceFromPage(pieces_.end());
    }

    PieceAt pieceOf(PieceAt before, std::size_t from, std::size_t to, bool closed) {
        Piece piece(hash_, closing_);
        const std::string_view text = page_.substr(from, to - from);
        for (const char c : text) piece.text.pushBack(c);
        for (std::size_t opening = text.find(kOpening); opening != std::string_view::npos;
             opening = text.find(kOpening, opening + kOpening.size())) {
            piece.openings.pushBack(static_cast<long>(opening));
        }
        piece.closed = closed;
        return pieces_.insert(before, std::move(piece));
    }

    // Applies to the piece at `at` every removal up to `time`, joining it with the pieces after it
    // as they lose their ends. The pieces after a piece are never further along than it.
    void bringUpToDate(PieceAt at, int time) {
        struct Step {
            PieceAt piece;
            int time;
            int joinAt;  // the time of the removal that took its end, when the next piece joins it
        };
        std::vector<Step> steps{{at, time, 0}};
        while (!steps.empty()) {
            Step& step = steps.back();
            if (step.joinAt != 0) {
                join(step.piece);
                step.piece->upToDate = step.joinAt;
                step.joinAt = 0;
            }
            Piece& piece = *step.piece;
            if (piece.closed) piece.text.keepHashes();
            const std::optional<Match> match = earliestMatch(piece, step.time);
            if (!match) {
                piece.upToDate = std::max(piece.upToDate, step.time);
                steps.pop_back();
                continue;
            }
            piece.cutAt(match->from);
            step.joinAt = match->time;
            const PieceAt next = following(step.piece);
            steps.push_back({next, match->time, 0});
        }
    }

    // The earliest removal after the piece's last one, up to `time`, that took an end of it.
    std::optional<Match> earliestMatch(Piece& piece, int time) {
        if (!piece.closed || piece.upToDate >= time) return std::nullopt;
        const std::optional<long> straddling = piece.straddling();
        const std::size_t ends = piece.openings.size() + (straddling ? 1 : 0);
        if (ends <= static_cast<std::size_t>(time - piece.upToDate)) return earliestByEnds(piece, straddling, time);
        return earliestByRemovals(piece, time);
    }

    std::optional<Match> earliestByEnds(Piece& piece, std::optional<long> straddling, int time) {
        std::vector<std::pair<Match, std::size_t>> found;
        for (std::size_t end = 0; end < piece.openings.size() + (straddling ? 1 : 0); ++end) {
            const long from = end < piece.openings.size() ? piece.openings[end] : *straddling;
            const auto sameHash = byHash_.find(piece.text.endHash(from));
            if (sameHash == byHash_.end()) continue;
            const std::size_t length = static_cast<std::size_t>(piece.text.hi() - from) + kClosing.size();
            for (std::size_t index = sameHash->second; index != kNone; index = removed_[index].sameHash) {
                const std::vector<int>& times = removed_[index].times;
                if (removed_[index].length != length) continue;
                const auto after = std::upper_bound(times.begin(), times.end(), piece.upToDate);
                if (after != times.end() && *after <= time) found.push_back({{*after, from}, index});
            }
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first.time < b.first.time; });
        for (const auto& [match, index] : found) {
            if (endIs(piece, match.from, textOf(removed_[index]))) return match;
        }
        return std::nullopt;
    }

    std::optional<Match> earliestByRemovals(Piece& piece, int time) {
        for (int at = piece.upToDate + 1; at <= time; ++at) {
            const Removed& removed = removed_[removedAt_[static_cast<std::size_t>(at)]];
            const long from = piece.text.hi() + static_cast<long>(kClosing.size()) - static_cast<long>(removed.length);
            if (from < piece.text.lo()) continue;
            if (piece.text.endHash(from) == removed.hash && endIs(piece, from, textOf(removed))) return Match{at, from};
        }
        return std::nullopt;
    }

    static bool endIs(const Piece& piece, long from, std::string_view comment) {
        return static_cast<std::size_t>(piece.text.hi() - from) + kClosing.size() == comment.size() &&
               piece.text.holds(from, comment.substr(0, comment.size() - kClosing.size()));
    }

    // The piece at `at`, its closing gone, joins the next one; a "-->" that forms across the join
    // closes it there instead, and the rest of the next piece stays a piece of its own.
    void join(PieceAt at) {
        Piece& left = *at;
        const PieceAt nextAt = following(at);
        Piece& right = *nextAt;
        const std::size_t joined = left.text.size() >= 2 && right.text.holds(right.text.lo(), ">") &&
                                           left.text.holds(left.text.hi() - 2, "--")
                                       ? 2
                                   : left.text.size() >= 1 && right.text.holds(right.text.lo(), "->") &&
                                           left.text.holds(left.text.hi() - 1, "-")
                                       ? 1
                                       : 0;
        if (joined != 0) {
            left.cutAt(left.text.hi() - static_cast<long>(joined));
            for (std::size_t i = joined; i < kClosing.size(); ++i) right.text.popFront();
            left.closed = true;
            return;
        }
        // The smaller text moves into the other's.
        PieceText& text = left.text.size() >= right.text.size() ? left.text : right.text;
        TwoEnded<long> openings;
        long seam = 0;
        if (&text == &left.text) {
            seam = left.text.hi();
            const long shift = seam - right.text.lo();
            for (long place = right.text.lo(); place < right.text.hi(); ++place) {
                left.text.pushBack(right.text.at(place));
            }
            openings = std::move(left.openings);
            addSeamOpenings(text, seam, openings);
            for (std::size_t i = 0; i < right.openings.size(); ++i) openings.pushBack(right.openings[i] + shift);
        } else {
            seam = right.text.lo();
            const long shift = seam - left.text.hi();
            for (long place = left.text.hi() - 1; place >= left.text.lo(); --place) {
                right.text.pushFront(left.text.at(place));
            }
            TwoEnded<long> seamOpenings;
            addSeamOpenings(text, seam, seamOpenings);
            openings = std::move(right.openings);
            for (std::size_t i = seamOpenings.size(); i-- > 0;) openings.pushFront(seamOpenings[i]);
            for (std::size_t i = left.openings.size(); i-- > 0;) openings.pushFront(left.openings[i] + shift);
            left.text = std::move(right.text);
        }
        left.openings = std::move(openings);
        left.closed = right.closed;
        if (probe_ == nextAt) probe_.reset();
        pieces_.erase(nextAt);
    }

    // The "<!--" that begin before `seam` and end after it, wholly in the text.
    static void addSeamOpenings(const PieceText& text, long seam, TwoEnded<long>& openings) {
        for (long from = seam - static_cast<long>(kOpening.size()) + 1; from < seam; ++from) {
            if (text.holds(from, kOpening)) openings.pushBack(from);
        }
    }

    std::string_view page_;
    fnd::TextHash hash_;
    const Hash closing_ = hash_.of(kClosing);
    std::size_t next_ = 0;  // where the untouched page starts; past its end once it is all taken
    std::list<Piece> pieces_;
    std::optional<PieceAt> probe_;  // the first piece after the first one that holds a "<!--"
    std::string texts_;
    std::vector<Removed> removed_;
    std::unordered_map<Hash, std::size_t> byHash_;  // to the last removed text of that hash
    std::vector<std::size_t> removedAt_;  // time to the removed text
};

}  // namespace

std::string BRQCommentRemover::withoutComments(std::string_view page) {
    return Removal(page).run();
}
