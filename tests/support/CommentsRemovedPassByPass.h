#pragma once

#include <string>

namespace test_support {

// The comment removal of the roaming client's redirect digging written the plain way, one whole
// pass over the text per comment, for the faster one to be compared with: while the first "-->"
// comes before the first "<!--" it goes; then the comment from the first "<!--" through the first
// "-->" goes wherever its text stands; again until no "<!--" or no "-->" is left. Time grows with
// the square of the text.
inline std::string commentRemovalPass(std::string text) {
    std::size_t opening = text.find("<!--");
    std::size_t closing = text.find("-->");
    if (opening == std::string::npos || closing == std::string::npos) return text;
    while (closing < opening) {
        text.erase(closing, 3);
        opening = text.find("<!--");
        closing = text.find("-->");
        if (opening == std::string::npos || closing == std::string::npos) return text;
    }
    const std::string comment = text.substr(opening, closing + 3 - opening);
    std::string rest;
    std::size_t done = 0;
    for (std::size_t at = text.find(comment); at != std::string::npos; at = text.find(comment, done)) {
        rest.append(text, done, at - done);
        done = at + comment.size();
    }
    return rest.append(text, done);
}

inline std::string commentsRemovedPassByPass(std::string text) {
    while (text.find("<!--") != std::string::npos && text.find("-->") != std::string::npos) {
        text = commentRemovalPass(std::move(text));
    }
    return text;
}

}  // namespace test_support
