#pragma once

#include <string>
#include <string_view>

// Takes the comments out of a page the way the redirect digging reads it: one removal after the
// other, each on the text the one before left, until the text holds no "<!--" or no "-->" any
// more. One removal: while the first "-->" comes before the first "<!--", that "-->" goes and both
// are looked for again; then the comment from the first "<!--" through the first "-->" goes, and
// with it every other place where its exact text stands. Text that a removal joins is read again
// by the next one: "<!-<!--a-->-" followed by "x-->" is one more comment, so nothing of
// "<!-<!--a-->-x-->" is left.
//
// Each part of the page is read when the removals reach it, and where an earlier comment's text
// stands further on is looked up by hash, not searched for: on the hostile pages the benches read
// (bench/hotspot: a mebibyte of distinct comments, of one comment repeated, of stray comment ends,
// of openings before copies of removed comments) the time grows about as the page does, where one
// pass over the whole page per comment takes time growing with its square.
class BRQCommentRemover {
public:
    static std::string withoutComments(std::string_view page);
};
