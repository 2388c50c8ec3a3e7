#pragma once

// What the engine reports to its user. The engine never owns its observer. Its calls come on the
// thread that started the login or logoff, from inside Pelorus_RunUntil or Pelorus_Dispatch
// (PelorusRunLoop.h); inside them, do not destroy the engine and do not call either function.
class WISPrEngineObserver {
public:
    // Declared for a connection report; the engine never sends it.
    virtual void OnConnect(int code) = 0;
    // Declared for a disconnection report; the engine never sends it.
    virtual void OnDisconnect() = 0;
    // A login ended well: `result` is 0; `wispr` is 1 when the gateway spoke WISPr, 0 when the
    // network was open already.
    virtual void OnLogin(int result, int wispr) = 0;
    // A logoff ended (code 0).
    virtual void OnLogoff(int code) = 0;
    // A started login or logoff failed: an HTTP status of 400 to 599, -1 for a transport failure,
    // a request that could not start, a time-out or too many steps, otherwise the gateway's
    // ResponseCode.
    virtual void OnError(int code) = 0;

protected:
    ~WISPrEngineObserver() = default;
};
