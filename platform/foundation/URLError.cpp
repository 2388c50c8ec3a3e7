#include "URLError.h"

namespace fnd {

URLError::URLError(int code, std::string description) : code_(code), description_(std::move(description)) {}

}  // namespace fnd
