#pragma once

#include "TExecuteState.h"
#include "t_SslCertData.h"

// What the WISPr login client reports to its owner. The owner is never deleted through it.
class IWISPrObserver {
public:
    // A step's request has begun.
    virtual void OnBeginExecute(TExecuteState state) = 0;
    // Declared for progress notes; the client never sends it.
    virtual void OnExecuteNotify(TExecuteState state) = 0;
    // A step ended well; the state says what was reached.
    virtual void OnExecuteComplete(TExecuteState state) = 0;
    // The exchange failed: an HTTP status of 400 to 599, -1 for a request that could not start,
    // a transport failure, a time-out or too many steps, otherwise the gateway's ResponseCode.
    virtual void OnExecuteError(TExecuteState state, int code) = 0;
    // A server certificate question for the address being fetched; the answer goes back to the
    // HTTP client.
    virtual int OnHttpsVerifyCert(const t_SslCertData* cert, const char* address) = 0;

protected:
    ~IWISPrObserver() = default;
};
