#include "TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>

#include "TlsTrust.h"

namespace net {

struct TlsSession::Impl {
    SSL* ssl = nullptr;
    BIO* fromPeer = nullptr;  // owned by ssl
    BIO* toPeer = nullptr;    // owned by ssl
    std::string error;

    ~Impl() { SSL_free(ssl); }

    // Maps the result of an SSL call; records the reason of a failure.
    Result outcome(int returned, const char* operation) {
        int code = SSL_get_error(ssl, returned);
        if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE) {
            return Result::WantRead;
        }
        if (code == SSL_ERROR_ZERO_RETURN) {
            return Result::Closed;
        }
        long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            error = std::string("certificate verify failed: ") + X509_verify_cert_error_string(verify);
        } else if (unsigned long queued = ERR_get_error(); queued != 0) {
            char text[256] = {};
            ERR_error_string_n(queued, text, sizeof text);
            error = std::string(operation) + " failed: " + text;
        } else {
            error = std::string(operation) + " failed: the connection ended";
        }
        ERR_clear_error();
        return Result::Failed;
    }
};

TlsSession::TlsSession(Key) : impl_(std::make_unique<Impl>()) {}

TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::create(const std::string& host, std::string& error) {
    ERR_clear_error();
    const std::shared_ptr<SSL_CTX> context = fnd::TlsTrust::shared().clientContext(error);
    if (!context) {
        return nullptr;
    }
    auto session = std::make_unique<TlsSession>(Key{});
    Impl& impl = *session->impl_;
    impl.ssl = SSL_new(context.get());
    impl.fromPeer = BIO_new(BIO_s_mem());
    impl.toPeer = BIO_new(BIO_s_mem());
    if (!impl.ssl || !impl.fromPeer || !impl.toPeer) {
        BIO_free(impl.fromPeer);
        BIO_free(impl.toPeer);
        ERR_clear_error();
        error = "cannot create a TLS session";
        return nullptr;
    }
    // An empty input buffer means "wait for more", not the end of the stream.
    BIO_set_mem_eof_return(impl.fromPeer, -1);
    SSL_set_bio(impl.ssl, impl.fromPeer, impl.toPeer);
    // A peer that closes without a close_notify ends the stream as a plain TCP close does.
    SSL_set_options(impl.ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_set_connect_state(impl.ssl);
    if (!fnd::TlsTrust::expectHost(impl.ssl, host)) {
        ERR_clear_error();
        error = "cannot check the TLS peer name \"" + host + "\"";
        return nullptr;
    }
    return session;
}

TlsSession::Result TlsSession::handshake() {
    ERR_clear_error();
    int returned = SSL_do_handshake(impl_->ssl);
    return returned == 1 ? Result::Ok : impl_->outcome(returned, "TLS handshake");
}

TlsSession::Result TlsSession::read(std::string& out, std::size_t maxLength) {
    char buffer[16384];
    ERR_clear_error();
    int returned = SSL_read(impl_->ssl, buffer, static_cast<int>(std::min(maxLength, sizeof buffer)));
    if (returned > 0) {
        out.append(buffer, static_cast<std::size_t>(returned));
        return Result::Ok;
    }
    return impl_->outcome(returned, "TLS read");
}

bool TlsSession::write(const std::uint8_t* data, std::size_t length) {
    ERR_clear_error();
    std::size_t written = 0;
    int returned = SSL_write_ex(impl_->ssl, data, length, &written);
    if (returned == 1 && written == length) {
        return true;
    }
    impl_->outcome(returned, "TLS write");
    return false;
}

void TlsSession::shutdown() {
    ERR_clear_error();
    SSL_shutdown(impl_->ssl);
    ERR_clear_error();
}

void TlsSession::receive(const char* data, std::size_t length) {
    BIO_write(impl_->fromPeer, data, static_cast<int>(length));
}

void TlsSession::receiveEnd() { BIO_set_mem_eof_return(impl_->fromPeer, 0); }

void TlsSession::takeOutput(std::string& out) {
    char buffer[16384];
    int count;
    while ((count = BIO_read(impl_->toPeer, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(count));
    }
}

const std::string& TlsSession::errorMessage() const { return impl_->error; }

}  // namespace net
