#include "XmlPlistShape.h"

#include <algorithm>

namespace fnd::plistnode {

namespace {

constexpr auto kNone = std::string_view::npos;

bool opensContainer(std::string_view name) { return name.starts_with("array") || name.starts_with("dict"); }

class Scan {
public:
    explicit Scan(std::string_view xml) : xml_(xml) {}

    XmlPlistShape run() {
        std::size_t at = 0;
        while (at < xml_.size()) {
            const std::size_t lt = xml_.find('<', at);
            shape_.textBytes += (lt == kNone ? xml_.size() : lt) - at;
            if (lt == kNone) break;
            const std::string_view rest = xml_.substr(lt);
            if (rest.starts_with("<!--")) {
                at = passOver(lt + 4, "-->", false);
            } else if (rest.starts_with("<![CDATA[")) {
                const std::size_t end = xml_.find("]]>", lt + 9);
                if (end != kNone) shape_.textBytes += end - (lt + 9);
                at = passOver(lt + 9, "]]>", false);
            } else if (rest.starts_with("<?")) {
                // libplist looks for the end from the question mark on.
                at = passOver(lt + 1, "?>", true);
            } else if (rest.starts_with("<!DOCTYPE")) {
                at = doctype(lt + 9);
            } else if (rest.starts_with("<!")) {
                // libplist reads no other declaration; whatever follows is read with doubt.
                closesCount_ = false;
                at = lt + 2;
            } else {
                at = tag(lt);
            }
        }
        return shape_;
    }

private:
    // Passes over what starts at `from` up to `end` (included): levels opened in it count, closing
    // tags do not. With `quoted`, an odd number of quotes before the end leaves the end in doubt.
    std::size_t passOver(std::size_t from, std::string_view end, bool quoted) {
        const std::size_t found = xml_.find(end, from);
        const std::size_t stop = found == kNone ? xml_.size() : found;
        openingsIn(from, stop);
        if (quoted) doubtQuotes(from, stop);
        return found == kNone ? xml_.size() : found + end.size();
    }

    // <!DOCTYPE ...> or <!DOCTYPE ... [ ... ]>.
    std::size_t doctype(std::size_t from) {
        const std::size_t bracket = xml_.find_first_of("[>", from);
        if (bracket == kNone) return passOver(from, ">", true);
        doubtQuotes(from, bracket);
        if (xml_[bracket] == '>') return passOver(from, ">", false);
        return passOver(bracket, "]>", true);
    }

    // A tag at `lt`: its name runs to white space or an angle bracket; the tag ends at the next
    // angle bracket (libplist skips quoted runs looking for it).
    std::size_t tag(std::size_t lt) {
        const std::size_t nameEnd = xml_.find_first_of(" \r\n\t<>", lt + 1);
        if (nameEnd == kNone) return xml_.size();
        const std::size_t end = xml_[nameEnd] == '>' ? nameEnd : xml_.find_first_of("<>", nameEnd);
        doubtQuotes(nameEnd, end == kNone ? xml_.size() : end);
        std::string_view name = xml_.substr(lt + 1, nameEnd - lt - 1);
        if (end == kNone || xml_[end] == '<') {
            // libplist gives up on a tag without its '>'; counted as opening all the same.
            if (opensContainer(name)) open(true);
            return end == kNone ? xml_.size() : end;
        }
        const bool closesItself = xml_[end - 1] == '/';
        if (closesItself && end == nameEnd) name.remove_suffix(1);
        if (name == "/array" || name == "/dict") {
            if (closesCount_ && open_ > 0) --open_;
        } else if (!name.starts_with('/')) {
            ++shape_.elements;
            // libplist builds into the first array or dictionary even when it closes itself.
            const bool first = name != "plist" && !topSeen_;
            if (name != "plist") topSeen_ = true;
            if (opensContainer(name)) open(!closesItself || first);
        }
        return end + 1;
    }

    void open(bool staysOpen) {
        shape_.nesting = std::max(shape_.nesting, open_ + 1);
        if (staysOpen) ++open_;
    }

    // Levels opened between `from` and `to`, where libplist opens none: counted all the same.
    void openingsIn(std::size_t from, std::size_t to) {
        const std::string_view part = xml_.substr(from, to - from);
        for (std::size_t at = part.find('<'); at != kNone; at = part.find('<', at + 1)) {
            if (opensContainer(part.substr(at + 1))) open(true);
        }
    }

    // An odd number of quotes before the end found leaves the end libplist finds in doubt.
    void doubtQuotes(std::size_t from, std::size_t to) {
        if (std::count(xml_.begin() + from, xml_.begin() + to, '"') % 2 != 0) closesCount_ = false;
    }

    std::string_view xml_;
    XmlPlistShape shape_;
    std::size_t open_ = 0;
    bool closesCount_ = true;
    bool topSeen_ = false;
};

}  // namespace

XmlPlistShape XmlPlistShape::of(std::string_view xml) { return Scan(xml).run(); }

}  // namespace fnd::plistnode
