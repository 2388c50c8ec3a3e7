#pragma once

#include "URLError.h"

namespace fnd {

// One libcurl transfer driven by CurlMulti. Every call comes on the run loop's thread and never
// from inside libcurl, so they may call back into user code, cancel, start other transfers or spin
// the run loop.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;

    // The easy handle's transfer ended with `curlCode` (a CURLcode); the handle is still added to
    // the multi handle.
    virtual void curlTransferDone(int curlCode) = 0;
    // The transfer cannot go on for a cause outside libcurl (its socket cannot be watched, URL
    // loading stopped on the thread) and ends with `error`; the handle is still added.
    virtual void curlTransferFailed(URLError error) = 0;
    // Hands the events queued while libcurl ran to their receiver.
    virtual void curlDeliver() = 0;
};

}  // namespace fnd
