#pragma once

#include <string>

namespace lab {

// A certificate and its private key, both PEM files (the key unencrypted, PKCS#8).
struct CertificateFiles {
    std::string certificateFile;
    std::string keyFile;
};

} // namespace lab
