#pragma once

#include <string>

namespace lab {

// A form field as sent in application/x-www-form-urlencoded bodies: "+" is a blank and "%XX" a byte;
// a "%" without two hex digits stays as it is.
std::string formDecoded(const std::string& text);
// A URL's query as it stands: only "%XX" is a byte ("+" stays, as in the Base64 text a query may carry).
std::string percentDecoded(const std::string& text);

} // namespace lab
