#pragma once

#include <memory>

namespace fnd {

// The process's in-memory cookie jar, shared by every URL exchange on every thread: cookies a
// response sets are sent with later requests to the same site. Nothing is written to disk.
class CookieStore {
public:
    static CookieStore& shared();

    // Forgets every cookie.
    void removeAll();

    // The libcurl share handle (CURLSH*) that carries the cookies; exchanges attach it.
    void* shareHandle() const;

    CookieStore();
    ~CookieStore();
    CookieStore(const CookieStore&) = delete;
    CookieStore& operator=(const CookieStore&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
