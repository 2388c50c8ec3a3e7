#pragma once

// Private to the property-list codecs: what libplist builds from an XML property list, counted from
// its bytes before libplist reads them.
//
// libplist reads XML without recursion but frees what it built recursively, a level of the machine
// stack for each level of nesting, also when it gives up half way; so nesting must be refused
// before libplist sees the bytes. The count reads tags as libplist 2.2 does (a name up to white
// space or an angle bracket, a quoted run skipped while looking for the end of a tag, of a <?...?>
// instruction or of a <!DOCTYPE ...>, comments and CDATA sections passed over), and never counts
// less than libplist builds:
// - every <array or <dict that does not close itself opens a level, and so does the list's first
//   one when it closes itself (libplist goes on adding to it); so do those inside a comment, a CDATA
//   section or an instruction, where libplist opens nothing;
// - </array> and </dict> close one, except where libplist may read them as something else: inside
//   a comment, a CDATA section, an instruction or a tag; and once a quoted run of a tag, an
//   instruction or a DOCTYPE leaves its end in doubt (an odd number of quotes before the first
//   bracket that would end it), no closing tag closes a level any more;
// - every tag but a closing one is an element, and every byte outside tags (and inside CDATA) is
//   text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fnd::plistnode {

struct XmlPlistShape {
    // The most arrays and dictionaries open at once, one that closes itself included.
    std::size_t nesting = 0;
    // Elements of every kind libplist makes a node of (and <plist> besides).
    std::uint64_t elements = 0;
    // Bytes of text between the tags, which no text or data read from them exceeds.
    std::uint64_t textBytes = 0;

    static XmlPlistShape of(std::string_view xml);
};

}  // namespace fnd::plistnode
