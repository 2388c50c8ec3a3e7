#pragma once

namespace fnd {

// The process's in-memory cookie jar, shared by every URL exchange on every thread: cookies a
// response sets are sent with later requests to the same site. Nothing is written to disk. The
// jar lives in the CurlShare every exchange attaches.
class CookieStore {
public:
    static CookieStore& shared();

    // Forgets every cookie.
    void removeAll();
};

}  // namespace fnd
