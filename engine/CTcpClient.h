#pragma once

#include <cstdint>
#include <memory>

class MTcpSocketObserver;

namespace net {
class Socket;
}

// 1 when every character of `text` is a decimal digit or "." (an empty text too), else 0. It
// does not check the number of parts or their range.
int IsIPAddress(const char* text);

// A client for one TCP connection at a time on the calling thread's run loop: it sends one
// buffer at a time in pieces of at most 256 bytes, one piece per write event, and hands every
// received piece (at most 1023 bytes) to its observer.
//
// This base class works over a plain socket; its Connect resolves the host and connects with a
// 90-second limit, blocking the caller. A local Close reports nothing here; an end from the peer
// reports OnSocketClose, a failure one OnSocketError (after closing the connection).
// CTcpClientWithSSL replaces the transport with a stream pair that may speak TLS.
class CTcpClient {
public:
    enum {
        EReceiveBufferSize = 1024,
        ESendBufferSize = 2048,
        ESendPieceSize = 256,
    };
    static constexpr double kConnectTimeout = 90;

    CTcpClient();
    virtual ~CTcpClient();
    CTcpClient(const CTcpClient&) = delete;
    CTcpClient& operator=(const CTcpClient&) = delete;

    // The observer, not owned; null allowed.
    void SetNotify(MTcpSocketObserver* notify);
    void SetUseSSL(bool useSSL);
    bool GetUseSSL() const;

    // 0 when the connection attempt was started, -1 when it was not.
    virtual int Connect(const char* host, std::uint16_t port);
    // One raw read: the count, 0 at the end, negative when nothing could be read.
    virtual int ReceiveData(char* buffer, int length);
    // Takes one buffer of at most 2048 bytes and sends its first piece at once. Refused (-1) while
    // a previous buffer is still being sent, or when longer; 0 when taken.
    virtual int Write(const char* data, int length);
    // One raw write: the count taken, negative on failure.
    virtual int SendData(const char* data, int length);
    virtual void Close();
    // Ready for a new connection: closes any earlier one and forgets host, port and buffers.
    virtual void Reuse();
    virtual void OnDataReceived();
    virtual void OnWriteData();
    virtual void OnConnect(int code);
    virtual void OnClose();

    int GetStatus() const;
    const char* GetHostAddress() const;
    std::uint16_t GetPort() const;

protected:
    // Ends the connection without telling the observer.
    virtual void Teardown();
    // After a negative ReceiveData: true when the read failed, false when nothing has arrived yet.
    virtual bool ReceiveFailed() const;
    // Ends the connection and reports `code` as its one error.
    void Fail(int code);
    void ResetBuffers();

    int m_clientfd;
    char m_HostAddress[32];
    std::uint16_t m_Port;
    int m_Status;
    std::unique_ptr<net::Socket> m_Socket;
    char m_ReceiveBuffer[EReceiveBufferSize];
    char m_SendBuffer[ESendBufferSize];
    int m_SendBufferLength;
    int m_SendPosition;
    MTcpSocketObserver* m_pNotify;
    bool m_Result;
    bool m_UseSSL;

private:
    int m_LastReceiveErrno;
};
