#include "TlsTrust.h"

#include "Settings.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

namespace fnd {

namespace {

std::string openSslErrorText() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

bool isIpAddress(const std::string& host) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

// One built trust store, remembered together with the identity of the extra file it holds so that
// a changed setting or a replaced file builds a new one.
struct TlsTrust::Store {
    std::string extraFile;
    struct timespec modified {};
    off_t size = 0;
    X509_STORE* store = nullptr;
    SSL_CTX* client = nullptr;  // made by the first clientContext() of this store

    ~Store() {
        SSL_CTX_free(client);
        X509_STORE_free(store);
    }

    bool matches(const std::string& file, const struct stat& info) const {
        return file == extraFile && (file.empty() || (info.st_mtim.tv_sec == modified.tv_sec &&
                                                      info.st_mtim.tv_nsec == modified.tv_nsec &&
                                                      info.st_size == size));
    }
};

TlsTrust::TlsTrust() = default;
TlsTrust::~TlsTrust() = default;

TlsTrust& TlsTrust::shared() {
    static TlsTrust instance;
    return instance;
}

std::string TlsTrust::extraCAFile() {
    return Settings::shared().stringOr(kExtraCAFileKey, "");
}

std::shared_ptr<TlsTrust::Store> TlsTrust::storeFor(const std::string& extraFile, std::string& error) {
    struct stat info {};
    if (!extraFile.empty() && stat(extraFile.c_str(), &info) != 0) {
        error = "the extra CA file \"" + extraFile + "\" cannot be read";
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    if (cached_ && cached_->matches(extraFile, info)) return cached_;

    auto built = std::make_shared<Store>();
    built->extraFile = extraFile;
    built->modified = info.st_mtim;
    built->size = info.st_size;
    built->store = X509_STORE_new();
    if (!built->store || X509_STORE_set_default_paths(built->store) != 1) {
        error = "the system trust store cannot be loaded: " + openSslErrorText();
        return nullptr;
    }
    if (!extraFile.empty() && X509_STORE_load_file(built->store, extraFile.c_str()) != 1) {
        error = "the extra CA file \"" + extraFile + "\" holds no usable certificate: " + openSslErrorText();
        return nullptr;
    }
    cached_ = built;
    return built;
}

bool TlsTrust::configure(ssl_ctx_st* context, std::string& error) {
    auto store = storeFor(extraCAFile(), error);
    return store && install(*store, context, error);
}

std::shared_ptr<ssl_ctx_st> TlsTrust::clientContext(std::string& error) {
    auto store = storeFor(extraCAFile(), error);
    if (!store) return nullptr;
    std::lock_guard lock(mutex_);
    if (!store->client) {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        if (!context) {
            error = "cannot create a TLS context: " + openSslErrorText();
            return nullptr;
        }
        if (!install(*store, context, error)) {
            SSL_CTX_free(context);
            return nullptr;
        }
        store->client = context;
    }
    return std::shared_ptr<ssl_ctx_st>(store, store->client);
}

bool TlsTrust::install(const Store& store, ssl_ctx_st* context, std::string& error) {
    // The verification store is separate from the context's own certificate store, so a client
    // library that fills the latter (libcurl loads its CA bundle there) cannot widen what is trusted.
    if (SSL_CTX_set1_verify_cert_store(context, store.store) != 1) {
        error = "the trust store cannot be installed: " + openSslErrorText();
        return false;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    return true;
}

bool TlsTrust::expectHost(ssl_st* ssl, const std::string& host) {
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (isIpAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
           X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
}

}  // namespace fnd
