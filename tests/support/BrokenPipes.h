#pragma once

#include <signal.h>

namespace test_support {

// The lab's TLS listeners write through OpenSSL's socket layer, which raises SIGPIPE when a
// client has already gone; the test process must live on.
inline void ignoreBrokenPipes()
{
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace test_support
