#include "CTcpClientWithSSL.h"

#include <cstdio>

#include "AddStringLog.h"
#include "MTcpSocketObserver.h"
#include "RunLoop.h"
#include "StreamPair.h"

namespace {

constexpr unsigned kLogLevel = 7;
constexpr unsigned kReadEvents =
    net::OpenCompleted | net::HasBytesAvailable | net::ErrorOccurred | net::EndEncountered;
constexpr unsigned kWriteEvents =
    net::OpenCompleted | net::CanAcceptBytes | net::ErrorOccurred | net::EndEncountered;

}  // namespace

CTcpClientWithSSL::CTcpClientWithSSL()
    : m_bScheduled(false)
{
}

CTcpClientWithSSL::~CTcpClientWithSSL()
{
    Teardown();
}

int CTcpClientWithSSL::Connect(const char* host, std::uint16_t port)
{
    m_Status = -2;
    Teardown();
    m_Port = port;
    std::snprintf(m_HostAddress, sizeof m_HostAddress, "%s", host ? host : "");
    m_Status = -2;
    m_Result = false;

    AddStringLog("begin reslove domain name\r\n", kLogLevel);
    if (host == nullptr || *host == '\0') {
        AddStringLog("reslove domain name error\r\n", kLogLevel);
        return -1;
    }
    net::StreamPair pair = net::StreamPair::toHost(host, port);
    if (!pair.input || !pair.output) {
        AddStringLog("create readstream and writestream error\r\n", kLogLevel);
        return -1;
    }
    AddStringLog("create readstream and writestream ok\r\n", kLogLevel);
    m_ReadStream = std::move(pair.input);
    m_WriteStream = std::move(pair.output);

    if (m_UseSSL) {
        AddStringLog("initialize ssl  being\r\n", kLogLevel);
        if (!m_WriteStream->setTlsEnabled(true)) {
            Teardown();
            return -1;
        }
        AddStringLog("initialize ssl  ok\r\n", kLogLevel);
    }

    AddStringLog("set read stream for client\r\n", kLogLevel);
    m_ReadStream->setClient(kReadEvents, [this](net::ReadStream&, net::StreamEvent event) {
        StreamReadCallback(event);
    });
    AddStringLog("set write stream for client\r\n", kLogLevel);
    m_WriteStream->setClient(kWriteEvents, [this](net::WriteStream&, net::StreamEvent event) {
        StreamWriteCallback(event);
    });
    fnd::RunLoop& loop = fnd::RunLoop::current();
    m_ReadStream->scheduleInRunLoop(loop);
    m_WriteStream->scheduleInRunLoop(loop);
    m_bScheduled = true;

    if (!m_WriteStream->open() || !m_ReadStream->open()) {
        AddStringLog("initialize socket error\r\n", kLogLevel);
        Teardown();
        return -1;
    }
    m_Result = true;
    AddStringLog("Connect to Server:", kLogLevel);
    AddStringLog(host, kLogLevel);
    AddStringLog("\r\n", kLogLevel);
    return 0;
}

void CTcpClientWithSSL::StreamReadCallback(unsigned event)
{
    switch (event) {
        case net::OpenCompleted:
            AddStringLog("open read stream ok\r\n", kLogLevel);
            OnConnect(0);
            break;
        case net::HasBytesAvailable:
            AddStringLog("have data for read\r\n", kLogLevel);
            OnDataReceived();
            break;
        case net::ErrorOccurred:
            AddStringLog("open read stream error\r\n", kLogLevel);
            OnConnect(-5);
            break;
        case net::EndEncountered:
            AddStringLog("connection closed\r\n", kLogLevel);
            OnClose();
            break;
        default:
            break;
    }
}

void CTcpClientWithSSL::StreamWriteCallback(unsigned event)
{
    switch (event) {
        case net::OpenCompleted:
            AddStringLog("open write stream ok\r\n", kLogLevel);
            OnConnect(0);
            break;
        case net::CanAcceptBytes:
            AddStringLog("ready to write data\r\n", kLogLevel);
            OnWriteData();
            break;
        case net::ErrorOccurred:
            AddStringLog("open write stream error\r\n", kLogLevel);
            OnConnect(-5);
            break;
        case net::EndEncountered:
            AddStringLog("connection closed\r\n", kLogLevel);
            OnClose();
            break;
        default:
            break;
    }
}

void CTcpClientWithSSL::OnConnect(int code)
{
    if (code >= 0) {
        ++m_Status;
        return;
    }
    if (m_Status >= 1 || m_Status == -3) {
        // A connection that broke after it was reported, or the second stream's report of a
        // failure to connect: reported once, with the streams gone.
        Fail(code);
        return;
    }
    m_Status = -3;
}

void CTcpClientWithSSL::OnWriteData()
{
    if (m_Status <= 0) {
        m_Status = 1;
        CTcpClient::OnConnect(0);
        return;
    }
    ++m_Status;
    CTcpClient::OnWriteData();
}

int CTcpClientWithSSL::ReceiveData(char* buffer, int length)
{
    if (!m_ReadStream) return -1;
    return static_cast<int>(m_ReadStream->read(reinterpret_cast<std::uint8_t*>(buffer),
                                               static_cast<std::size_t>(length)));
}

bool CTcpClientWithSSL::ReceiveFailed() const
{
    return !m_ReadStream || m_ReadStream->status() != net::StreamStatus::Open;
}

int CTcpClientWithSSL::SendData(const char* data, int length)
{
    if (!m_WriteStream) return -1;
    return static_cast<int>(m_WriteStream->write(reinterpret_cast<const std::uint8_t*>(data),
                                                 static_cast<std::size_t>(length)));
}

void CTcpClientWithSSL::Unschedule()
{
    if (m_ReadStream) m_ReadStream->unscheduleFromRunLoop();
    if (m_WriteStream) m_WriteStream->unscheduleFromRunLoop();
    m_bScheduled = false;
}

void CTcpClientWithSSL::OnClose()
{
    const bool wasLive = m_bScheduled;
    Unschedule();
    m_Result = false;
    m_Status = -2;
    if (wasLive && m_pNotify) m_pNotify->OnSocketClose();
}

void CTcpClientWithSSL::Close()
{
    OnClose();
    Teardown();
}

void CTcpClientWithSSL::Teardown()
{
    Unschedule();
    if (m_ReadStream) m_ReadStream->close();
    if (m_WriteStream) m_WriteStream->close();
    m_ReadStream.reset();
    m_WriteStream.reset();
    m_Result = false;
    // A failure to connect stays visible as -3; anything else is closed.
    if (m_Status != -3) m_Status = -2;
}

void CTcpClientWithSSL::Reuse()
{
    Teardown();
    ResetBuffers();
    m_Status = -2;
    m_UseSSL = false;
}
