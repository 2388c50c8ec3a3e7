#include "OpenSslPtr.h"

#include <openssl/err.h>
#include <stdexcept>
#include <string>

namespace lab {

void throwOpenSslError(const char* what)
{
    char detail[256] = "no detail";
    unsigned long code = ERR_get_error();
    if (code != 0)
        ERR_error_string_n(code, detail, sizeof detail);
    ERR_clear_error();
    throw std::runtime_error(std::string("lab: ") + what + ": " + detail);
}

} // namespace lab
