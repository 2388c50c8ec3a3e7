#pragma once

// Private to the property-list codecs: a screen run before handing outside bytes to libplist.
//
// libplist 2.2 aborts (by assertion) when reading a dictionary whose key is not a string or holds a
// NUL character, which hostile or damaged input can produce; it reads a binary list recursively, a
// level of the machine stack for each level of nesting, and frees what it built the same way (an
// XML list too). Such input is refused up front, and so is input whose reading would take more
// memory than ReadingBudget allows (libplist copies a shared object into each place that refers to
// it).

#include <cstddef>
#include <string>
#include <string_view>

#include "ReadingBudget.h"

namespace fnd::plistnode {

// Arrays and dictionaries nest at most this deep (the top one is the first level): the readers
// refuse deeper input and the writers deeper values, so that hostile input cannot exhaust the
// stack.
inline constexpr int kMaxDepth = 512;

// False when a binary list has a dictionary key that is not a string object, a string object with
// a NUL character, or an object or reference outside the file; or when an XML list holds a NUL
// byte or a character reference to NUL. Also false when the list nests deeper than kMaxDepth (an XML
// list as counted by XmlPlistShape), when reading it as `reading` says would take more than
// `budget` allows (charged with it when true), or when a binary list's objects refer to each other
// in a cycle. Other damage is left to libplist, which reports it. When false, says why in `refusal`
// (if given); left empty when the bytes are no property list at all.
bool acceptableInput(std::string_view bytes, ReadingBudget& budget, Reading reading, std::string* refusal = nullptr);

}  // namespace fnd::plistnode
