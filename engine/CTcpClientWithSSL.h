#pragma once

#include <memory>

#include "CTcpClient.h"

namespace net {
class ReadStream;
class WriteStream;
}

// The engine's transport: a CTcpClient over a read and write stream pair bound to the host, on
// the calling thread's run loop, with TLS when SetUseSSL(true) was given before Connect. TLS
// peers are checked against the trusted authorities and the host name; a peer that fails the
// check fails the connection.
//
// Connection accounting (GetStatus): -2 idle or closed; -1 and 0 while the two open events arrive;
// -3 failed before connecting; 1 and above connected (the first can-accept-bytes event moves to 1
// and reports OnSocketConnect, every later write event adds one). A local Close of a live
// connection reports OnSocketClose synchronously; an end from the peer reports it from the run
// loop; a failure reports one OnSocketError: -5 for a connection that could not be made (on the
// second stream's error report) or that broke after it was up, a negative count for a failed read,
// -2 for a write that could not be made.
class CTcpClientWithSSL : public CTcpClient {
public:
    CTcpClientWithSSL();
    ~CTcpClientWithSSL() override;

    int Connect(const char* host, std::uint16_t port) override;
    int ReceiveData(char* buffer, int length) override;
    int SendData(const char* data, int length) override;
    void Close() override;
    void Reuse() override;
    void OnWriteData() override;
    void OnConnect(int code) override;
    void OnClose() override;

protected:
    void Teardown() override;
    bool ReceiveFailed() const override;

private:
    void StreamReadCallback(unsigned event);
    void StreamWriteCallback(unsigned event);
    void Unschedule();

    std::unique_ptr<net::ReadStream> m_ReadStream;
    std::unique_ptr<net::WriteStream> m_WriteStream;
    // Both streams are scheduled: the connection may still report to the observer.
    bool m_bScheduled;
};
