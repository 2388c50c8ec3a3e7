#include "CTcpClient.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "AddStringLog.h"
#include "HostResolver.h"
#include "MTcpSocketObserver.h"
#include "RunLoop.h"
#include "Socket.h"
#include "SocketAddress.h"

namespace {

// The first IPv4 address of `host` (a dotted address or a name); nothing valid when none.
net::SocketAddress ipv4AddressOf(const char* host, std::uint16_t port)
{
    if (IsIPAddress(host)) return net::SocketAddress::fromNumeric(host, port);
    std::string error;
    for (const net::SocketAddress& address : net::HostResolver::lookup(host, port, error)) {
        if (address.family() == AF_INET) return address;
    }
    return {};
}

}  // namespace

int IsIPAddress(const char* text)
{
    if (text == nullptr) return 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if ((*c < '0' || *c > '9') && *c != '.') return 0;
    }
    return 1;
}

CTcpClient::CTcpClient()
    : m_clientfd(0)
    , m_HostAddress{}
    , m_Port(0)
    , m_Status(-1)
    , m_ReceiveBuffer{}
    , m_SendBuffer{}
    , m_SendBufferLength(0)
    , m_SendPosition(0)
    , m_pNotify(nullptr)
    , m_Result(false)
    , m_UseSSL(false)
    , m_LastReceiveErrno(0)
{
}

CTcpClient::~CTcpClient()
{
    m_Socket.reset();
}

void CTcpClient::SetNotify(MTcpSocketObserver* notify)
{
    m_pNotify = notify;
}

void CTcpClient::SetUseSSL(bool useSSL)
{
    m_UseSSL = useSSL;
}

bool CTcpClient::GetUseSSL() const
{
    return m_UseSSL;
}

int CTcpClient::GetStatus() const
{
    return m_Status;
}

const char* CTcpClient::GetHostAddress() const
{
    return m_HostAddress;
}

std::uint16_t CTcpClient::GetPort() const
{
    return m_Port;
}

int CTcpClient::Connect(const char* host, std::uint16_t port)
{
    if (m_Socket || host == nullptr) return -1;
    std::snprintf(m_HostAddress, sizeof m_HostAddress, "%s", host);
    m_Port = port;

    const net::SocketAddress address = ipv4AddressOf(host, port);
    if (!address.valid()) {
        AddConsoleLog(std::string("CTcpClient: cannot resolve ") + host + "\n");
        if (m_pNotify) m_pNotify->OnSocketError(-5);
        return -1;
    }
    int error = 0;
    m_Socket = net::Socket::createTcp(
        AF_INET, net::Socket::ReadCallback | net::Socket::ConnectCallback | net::Socket::WriteCallback,
        [this](net::Socket&, net::Socket::CallbackType type, int code) {
            switch (type) {
                case net::Socket::ReadCallback: OnDataReceived(); break;
                case net::Socket::ConnectCallback: OnConnect(code == 0 ? 0 : -1); break;
                case net::Socket::WriteCallback: OnWriteData(); break;
            }
        },
        error);
    if (!m_Socket) {
        AddConsoleLog(std::string("CTcpClient: cannot create a socket: ") + std::strerror(error) + "\n");
        return -1;
    }
    m_clientfd = m_Socket->descriptor();
    m_Socket->scheduleInRunLoop(fnd::RunLoop::current());

    AddConsoleLog(std::string("CTcpClient: connecting to ") + host + ":" + std::to_string(port) + "\n");
    m_Result = m_Socket->connect(address, kConnectTimeout) == 0;
    if (!m_Result && m_pNotify) m_pNotify->OnSocketError(-1);
    m_Status = 0;
    return 0;
}

int CTcpClient::ReceiveData(char* buffer, int length)
{
    if (!m_Socket) return -1;
    const long count = m_Socket->receive(buffer, static_cast<std::size_t>(length));
    m_LastReceiveErrno = count < 0 ? errno : 0;
    return static_cast<int>(count);
}

bool CTcpClient::ReceiveFailed() const
{
    return !(m_LastReceiveErrno == EAGAIN || m_LastReceiveErrno == EWOULDBLOCK || m_LastReceiveErrno == EINTR);
}

int CTcpClient::SendData(const char* data, int length)
{
    if (!m_Socket) return -1;
    return static_cast<int>(m_Socket->send(data, static_cast<std::size_t>(length)));
}

int CTcpClient::Write(const char* data, int length)
{
    const bool busy = m_SendBufferLength > 0 && m_SendPosition < m_SendBufferLength;
    if (busy || data == nullptr || length < 0 || length > ESendBufferSize) return -1;
    std::memset(m_SendBuffer, 0, sizeof m_SendBuffer);
    std::memcpy(m_SendBuffer, data, static_cast<std::size_t>(length));
    m_SendPosition = 0;
    m_SendBufferLength = length;
    OnWriteData();
    return 0;
}

void CTcpClient::OnWriteData()
{
    if (!m_Result) {
        Fail(-2);
        return;
    }
    if (m_SendBufferLength == 0 || m_SendPosition >= m_SendBufferLength) {
        if (m_pNotify) m_pNotify->OnSocketSend();
        return;
    }
    const int piece = std::min(m_SendBufferLength - m_SendPosition, static_cast<int>(ESendPieceSize));
    const int sent = SendData(m_SendBuffer + m_SendPosition, piece);
    if (sent < 0) {
        Fail(-2);
        return;
    }
    m_SendPosition += sent;
    if (m_SendPosition >= m_SendBufferLength) {
        m_SendPosition = 0;
        m_SendBufferLength = 0;
        std::memset(m_SendBuffer, 0, sizeof m_SendBuffer);
    }
}

void CTcpClient::OnDataReceived()
{
    if (!m_Result) {
        Fail(-3);
        return;
    }
    std::memset(m_ReceiveBuffer, 0, sizeof m_ReceiveBuffer);
    const int count = ReceiveData(m_ReceiveBuffer, EReceiveBufferSize - 1);
    if (count > 0) {
        if (m_pNotify) m_pNotify->OnSocketReceive(m_ReceiveBuffer, static_cast<unsigned int>(count));
    } else if (count == 0) {
        OnClose();
    } else if (ReceiveFailed()) {
        Fail(count);
    }
}

void CTcpClient::OnConnect(int code)
{
    if (!m_Result) {
        Close();
        return;
    }
    if (code != 0) {
        Fail(code);
        return;
    }
    if (m_pNotify) m_pNotify->OnSocketConnect();
}

void CTcpClient::OnClose()
{
    Teardown();
    if (m_pNotify) m_pNotify->OnSocketClose();
}

void CTcpClient::Close()
{
    Teardown();
}

void CTcpClient::Teardown()
{
    m_Socket.reset();
    m_clientfd = 0;
    m_Result = false;
}

void CTcpClient::Fail(int code)
{
    Teardown();
    if (m_pNotify) m_pNotify->OnSocketError(code);
}

void CTcpClient::ResetBuffers()
{
    std::memset(m_ReceiveBuffer, 0, sizeof m_ReceiveBuffer);
    std::memset(m_SendBuffer, 0, sizeof m_SendBuffer);
    std::memset(m_HostAddress, 0, sizeof m_HostAddress);
    m_Port = 0;
    m_clientfd = 0;
    m_SendPosition = 0;
    m_SendBufferLength = 0;
    m_Result = false;
}

void CTcpClient::Reuse()
{
    Close();
    ResetBuffers();
}
