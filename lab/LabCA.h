#pragma once

#include "CertificateFiles.h"
#include "RsaIdentity.h"

#include <memory>
#include <string>

namespace lab {

// The lab's certificate authority: a self-signed EC CA generated at construction, with leaf
// certificates for 127.0.0.1 / localhost (valid, expired, and one made out for another host
// only), all written as PEM files into a fresh temporary folder that the destructor removes.
// Clients that trust caFile() accept validLeaf() and must reject the other two leaves.
class LabCA {
public:
    LabCA();
    ~LabCA();
    LabCA(const LabCA&) = delete;
    LabCA& operator=(const LabCA&) = delete;

    // One CA per process, generated on first use (key generation takes time); thread-safe.
    static const LabCA& shared();

    const std::string& folder() const;
    const std::string& caFile() const;
    std::string caPem() const;

    // SAN IP:127.0.0.1 and DNS:localhost, valid from an hour ago for 30 days.
    const CertificateFiles& validLeaf() const;
    // Same names, but its validity ended yesterday.
    const CertificateFiles& expiredLeaf() const;
    // Valid, but made out for "wrong-host.lab.invalid" only.
    const CertificateFiles& wrongHostLeaf() const;

    // A fresh RSA key pair with a certificate issued by this CA for the common name `name`,
    // written into folder() as <name>.key.pem, <name>.cert.pem and <name>.cert.der.
    RsaIdentity issueRsaIdentity(const std::string& name, int bits = 2048) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
