#include "TerminalCharacters.h"

#include <langinfo.h>
#include <stdlib.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ui {

namespace {

constexpr const char* kUtf8 = "C.UTF-8";

}  // namespace

void TerminalCharacters::useUtf8() {
    if (std::setlocale(LC_CTYPE, kUtf8) == nullptr || std::strcmp(::nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C");
        throw std::runtime_error(std::string("the locale ") + kUtf8 + " cannot be set");
    }
    const char* all = std::getenv("LC_ALL");
    const char* variable = all != nullptr && *all != '\0' ? "LC_ALL" : "LC_CTYPE";
    if (::setenv(variable, kUtf8, 1) != 0) {
        throw std::system_error(errno, std::generic_category(), std::string("cannot set ") + variable);
    }
}

}  // namespace ui
