// The memory the engine holds while it reads a long reply: one GET through the engine's HTTP
// client (the transport every engine download uses) of a reply of 2.5 GB without a length, whose
// body the observer counts and lets go, as a download writing to its file does. A server thread
// of this process writes the reply from one 64 KiB block. "peak_rss_MiB" is the process's peak
// resident size during the read (the peak is reset before it starts), "rss_before_MiB" the
// resident size before it; the goal is a peak under 32 MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "AddStringLog.h"
#include "CHttpClient.h"
#include "IHttpWebClientObserver.h"
#include "ResidentMemory.h"
#include "RunLoop.h"

namespace {

constexpr std::uint64_t kReplyBytes = 2'500'000'000ull;

// Serves one connection on loopback: reads the request (the engine sends four more bytes after
// a GET's blank line; read too, so that the close is no reset), answers 200 without a length and
// writes `bytes` bytes of body, then closes.
class ReplyServer {
public:
    explicit ReplyServer(std::uint64_t bytes) : bytes_(bytes)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReplyServer()
    {
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    int port() const { return port_; }

private:
    void serve()
    {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) return;
        std::string head;
        char byte;
        while (head.find("\r\n\r\n\r\n\r\n") == std::string::npos && ::recv(connection, &byte, 1, 0) == 1)
            head += byte;
        const std::string answer = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
        bool open = ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
        const std::string block(64 * 1024, 'p');
        for (std::uint64_t sent = 0; open && sent < bytes_;) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes_ - sent));
            const ssize_t written = ::send(connection, block.data(), piece, MSG_NOSIGNAL);
            open = written > 0;
            if (open) sent += static_cast<std::uint64_t>(written);
        }
        ::close(connection);
    }

    std::uint64_t bytes_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Counts the body and lets every piece go.
class CountingObserver : public IHttpWebClientObserver {
public:
    std::uint64_t received = 0;
    bool ended = false;
    bool failed = false;

    void RequestBegin() override {}
    void ReceiveHeaders() override {}
    int ReceiveNotify(const char*, int offset, int length) override
    {
        received += static_cast<std::uint64_t>(length - offset);
        return length - offset;
    }
    void RequestCompleted() override { ended = true; }
    void RequestError() override { ended = failed = true; }
    int VerifySSLCert(const t_SslCertData*) override { return 1; }
};

// While it lives, standard error goes nowhere: the engine notes every piece it reads there.
class QuietConsole {
public:
    QuietConsole() : saved_(::dup(STDERR_FILENO))
    {
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0) {
            ::dup2(nowhere, STDERR_FILENO);
            ::close(nowhere);
        }
    }
    ~QuietConsole()
    {
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved_;
};

void BM_EngineReadsAReplyOf2_5GB(benchmark::State& state)
{
    ::signal(SIGPIPE, SIG_IGN);
    fnd::RunLoop& loop = fnd::RunLoop::current();
    for (auto _ : state) {
        ReplyServer server(kReplyBytes);
        CountingObserver observer;
        const double before = benchfloor::residentMiB();
        double peak = 0;
        {
            QuietConsole quiet;
            CHttpClient client(&observer);
            benchfloor::resetPeakResident();
            const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/huge";
            if (client.GetUrl(url.c_str()) != 0) {
                state.SkipWithError("the request did not start");
                return;
            }
            while (!observer.ended) loop.runOnce(1.0);
            peak = benchfloor::peakResidentMiB();
            FlushStringLog();
        }
        if (observer.failed || observer.received != kReplyBytes) {
            state.SkipWithError("the reply did not arrive whole");
            return;
        }
        state.counters["rss_before_MiB"] = before;
        state.counters["peak_rss_MiB"] = peak;
        state.SetBytesProcessed(static_cast<std::int64_t>(observer.received));
    }
}
BENCHMARK(BM_EngineReadsAReplyOf2_5GB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
