#pragma once

// Private to the property-list codecs: a screen run before handing outside bytes to libplist.
// libplist 2.2 aborts (by assertion) when reading a dictionary whose key is not a string or holds a
// NUL character, which hostile or damaged input can produce; such input is refused up front.

#include <string>
#include <string_view>

namespace fnd::plistnode {

// False when a binary list has a dictionary key that is not a string object, a string object with
// a NUL character, or an object or reference outside the file; or when an XML list holds a NUL
// byte or a character reference to NUL. Also false when a binary list's objects, shared by
// reference, would expand into a tree of more than twice the objects and references the file
// stores plus 4096 (no list written without shared arrays or dictionaries comes near it), or refer
// to each other in a cycle. Other damage is left to libplist, which reports it. When false, says
// why in `refusal` (if given).
bool acceptableInput(std::string_view bytes, std::string* refusal = nullptr);

}  // namespace fnd::plistnode
