#include "MD5Hash.h"

#include <algorithm>
#include <string_view>

#include "Md5.h"

void MD5_Hash(const unsigned char* bytes, int length, unsigned char* digest)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), length > 0 ? static_cast<std::size_t>(length) : 0);
    const fnd::Md5::Digest result = fnd::Md5::digest(text);
    std::copy(result.begin(), result.end(), digest);
}
