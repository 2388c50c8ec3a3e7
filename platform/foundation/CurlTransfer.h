#pragma once

namespace fnd {

// One libcurl transfer driven by CurlMulti. Both calls come on the run loop's thread and never from
// inside libcurl, so they may call back into user code, cancel, start other transfers or spin the
// run loop.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;

    // The easy handle's transfer ended with `curlCode` (a CURLcode); the handle is still added to
    // the multi handle.
    virtual void curlTransferDone(int curlCode) = 0;
    // Hands the events queued while libcurl ran to their receiver.
    virtual void curlDeliver() = 0;
};

}  // namespace fnd
