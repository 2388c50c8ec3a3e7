#pragma once

#include <memory>

namespace fnd {

// The process's libcurl share handle, attached to every URL exchange on every thread. It carries
// the cookies (the CookieStore's jar) and the TLS sessions of the servers reached, so that a new
// connection to a server already verified resumes its session instead of a full handshake, as
// the platform's URL loading does. Like a live connection, a session outlasts a later change of
// the trusted authorities.
class CurlShare {
public:
    static CurlShare& shared();

    // The CURLSH* handle.
    void* handle() const;

    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
