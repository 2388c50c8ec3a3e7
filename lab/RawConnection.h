#pragma once
// One accepted connection of a RawTcpServer, plain or TLS, with blocking-style reads and writes
// that give up when the server's stop descriptor (or another wake descriptor) becomes readable.

#include "CertificateFiles.h"
#include "OpenSslPtr.h"

#include <string>
#include <vector>

namespace lab {

class RawConnection {
public:
    enum class ReadResult { Data, Closed, Woken };

    // A server context presenting `leaf`; throws naming `what` when it cannot be loaded. From then
    // on SIGPIPE is ignored: OpenSSL writes through the socket without MSG_NOSIGNAL, and a client
    // that has gone must be a failed write, not the end of the process.
    static SslCtxPtr serverContext(const CertificateFiles& leaf, const char* what);

    // Takes ownership of `descriptor`; `tls` is null for a plain connection.
    RawConnection(int descriptor, SSL_CTX* tls, int stopDescriptor);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Completes the TLS handshake (nothing to do when plain); false when it failed.
    bool accept();
    // Waits for bytes and appends them to `into`; Closed on end of stream, error or stop;
    // Woken when `wakeDescriptor` (if not -1) became readable first.
    ReadResult read(std::string& into, int wakeDescriptor = -1);
    // Writes every part, sent together; over TLS each part goes out as its own record.
    bool write(const std::vector<std::string>& parts);
    // Ends the connection (with a TLS close_notify first when TLS).
    void close();

private:
    enum class Wait { Ready, Stopped, Woken };
    Wait waitFor(short events, int wakeDescriptor) const;
    bool waitForTlsRetry(int result);
    bool writePlain(const std::string& bytes);
    bool writeRecord(const std::string& bytes);
    void setCork(bool on);

    int descriptor_;
    int stopDescriptor_;
    SslPtr ssl_;
};

} // namespace lab
