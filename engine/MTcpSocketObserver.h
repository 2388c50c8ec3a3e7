#pragma once

#include "t_SslCertData.h"

// What a CTcpClient tells its observer. Calls come synchronously from the client's run-loop
// callbacks and from its Connect, Write and Close, so the observer may call back into the client.
// A connection ends with exactly one OnSocketClose (the peer closed, or a local Close) or one
// OnSocketError (a failure; the connection is already closed then).
class MTcpSocketObserver {
public:
    // The connection is up and the first Write may be made.
    virtual void OnSocketConnect() = 0;
    // `count` (1 to 1023) bytes arrived; the bytes are zero-terminated after them and valid only
    // during the call.
    virtual void OnSocketReceive(const char* bytes, unsigned int count) = 0;
    virtual void OnSocketClose() = 0;
    // The last buffer given to Write has been sent completely.
    virtual void OnSocketSend() = 0;
    virtual void OnSocketError(int code) = 0;
    // A certificate question; the transport itself never asks one.
    virtual int OnSocketVerifySSLCert(const t_SslCertData* cert) = 0;

protected:
    ~MTcpSocketObserver() = default;
};
