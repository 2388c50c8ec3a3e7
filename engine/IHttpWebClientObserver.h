#pragma once

#include "t_SslCertData.h"

// What a CHttpClient tells its observer about one exchange. Every exchange that started (GetUrl or
// PostUrl returned 0) ends with exactly one RequestCompleted or RequestError.
class IHttpWebClientObserver {
public:
    // The connection is up; the request is about to be written.
    virtual void RequestBegin() = 0;
    // The status line and the headers have been read (see the client's GetHttpCode and
    // GetResponseHeaders).
    virtual void ReceiveHeaders() = 0;
    // Body bytes arrived (the offset is always 0). Return 0 when the body is complete (the client
    // then closes the connection and completes the exchange), anything else to ask for more.
    virtual int ReceiveNotify(const char* bytes, int offset, int length) = 0;
    // The response's header block arrived and the connection ended (by the server, or by the
    // client after ReceiveNotify returned 0).
    virtual void RequestCompleted() = 0;
    // The exchange failed: a transport failure, or an end before the header block was complete.
    virtual void RequestError() = 0;
    virtual int VerifySSLCert(const t_SslCertData* cert) = 0;

protected:
    ~IHttpWebClientObserver() = default;
};
