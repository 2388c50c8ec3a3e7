#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct ssl_ctx_st;
struct ssl_st;

namespace fnd {

// Which certificates a TLS client trusts: the system store plus the extra CA file that the source
// set with setExtraCAFileSource() names (none set, or an empty name: the system store only). The
// shared deployment settings set the shared trust's source to their "tls.extraCAFile" when they
// are made (the first use of Settings::shared(), at the program's start): a client set up before
// that trusts the system store only. A host of the engine alone sets none. The system store is
// OpenSSL's default file and certificate folders ($SSL_CERT_FILE, $SSL_CERT_DIR); where the
// folders name certificates by subject hash, its authorities are looked up there, and the file is
// read, only as chains need them rather than all read at once. Every TLS client of the platform
// (URL loading, the engine's streams) sets its peers' checks up here; none accepts a certificate
// that does not chain to these authorities or does not name the host.
class TlsTrust {
public:
    static TlsTrust& shared();

    // `source` names the extra CA file (empty for none). It is asked at every configure() and
    // clientContext(), from the calling thread, so a file it names anew is trusted from the next
    // one on.
    void setExtraCAFileSource(std::function<std::string()> source);
    // The file the source names now; empty without a source.
    std::string extraCAFile() const;

    // Makes `context` verify its peer against the trusted authorities. Returns false with `error`
    // filled when the trust store cannot be built (the extra CA file is named but unreadable).
    bool configure(ssl_ctx_st* context, std::string& error);

    // A client context configured as configure() does, made once for the trusted authorities of
    // the moment and shared by every caller until they change; nothing, with `error`, when the
    // trust store cannot be built.
    std::shared_ptr<ssl_ctx_st> clientContext(std::string& error);

    // Sets the name sent as SNI (for a host name) and makes the handshake fail unless the peer's
    // certificate is for `host` (a DNS name or an IP address literal).
    static bool expectHost(ssl_st* ssl, const std::string& host);

    TlsTrust();
    ~TlsTrust();
    TlsTrust(const TlsTrust&) = delete;
    TlsTrust& operator=(const TlsTrust&) = delete;

private:
    struct Store;
    std::shared_ptr<Store> storeFor(const std::string& extraFile, std::string& error);
    static bool install(const Store& store, ssl_ctx_st* context, std::string& error);

    mutable std::mutex mutex_;
    std::function<std::string()> extraCAFileSource_;
    std::shared_ptr<Store> cached_;
};

}  // namespace fnd
