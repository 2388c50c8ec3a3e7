#pragma once

#include <string>

namespace fnd {

// A new random (version 4, RFC 4122) UUID as upper-case text in the 8-4-4-4-12 form, as the
// phone's NSUUID writes it.
std::string makeUuidString();

}  // namespace fnd
