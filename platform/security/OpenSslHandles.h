#pragma once

// Owning handles for OpenSSL objects and the reading of its error queue, for the sources of this
// folder only (keeps OpenSSL out of the public headers).

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace sec::openssl {

template <auto FreeFunction>
struct Deleter {
    template <class T>
    void operator()(T* object) const { FreeFunction(object); }
};

using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using X509Certificate = std::unique_ptr<X509, Deleter<X509_free>>;

// Empties this thread's OpenSSL error queue (so no stale error reaches another user of the
// library on the thread) and returns the reason of its first entry, or "unknown reason".
inline std::string takeErrorReason() {
    const unsigned long first = ERR_get_error();
    ERR_clear_error();
    if (first == 0) return "unknown reason";
    const char* reason = ERR_reason_error_string(first);
    return reason != nullptr ? reason : "unknown reason";
}

}  // namespace sec::openssl
