#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Address texts as the WISPr client handles them: resolving references, checking that a text is
// a usable address, escaping one that is not, and reading the parameters a login address carries.
class BRQUrlText {
public:
    // `reference` resolved against `base` and written out as an absolute address; an empty
    // reference gives an empty text, one that cannot be resolved comes back unchanged.
    static std::string absolute(const std::string& reference, const std::string& base);
    // Whether the text parses as an absolute address.
    static bool parses(const std::string& address);
    // The text with every byte that an address cannot hold (space, quotes, angle brackets, braces,
    // controls, non-ASCII, ...) written as "%XX"; the address's own delimiters and "%" stay.
    static std::string percentEscaped(std::string_view address);

    // The text after the first "?", empty when there is none or "?" is the last character.
    static std::string query(std::string_view address);
    // The ";" parameter part of the address's path (before any "?"), empty when there is none.
    static std::string parameterString(std::string_view address);
    // "name=value" pieces separated by "&": a piece with at least one "=" gives its first part as
    // the name and its second part as the value; pieces without "=" are left out.
    static std::vector<std::pair<std::string, std::string>> parameters(std::string_view text);
    // A value of a form-encoded text in readable form: "+" as a space, "%XX" as its byte; a value
    // that does not decode comes back unchanged.
    static std::string formDecoded(std::string_view value);
};
