#include "TlsTrust.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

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

// Whether `name` is how a certificate folder names a certificate by its subject: 8 hexadecimal
// digits, a dot and a number.
bool isHashedName(std::string_view name) {
    if (name.size() < 10 || name[8] != '.') return false;
    return std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
           std::all_of(name.begin() + 9, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether the system's certificate folders ($SSL_CERT_DIR, else OpenSSL's default) name their
// certificates by subject hash, so that a chain's authority can be looked up there as needed.
bool systemFoldersHashed() {
    const char* fromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    std::string_view folders = fromEnvironment != nullptr ? fromEnvironment : X509_get_default_cert_dir();
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, end));
        folders.remove_prefix(std::min(end + 1, folders.size()));
        std::error_code code;
        for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
            if (isHashedName(entry.path().filename().string())) return true;
        }
    }
    return false;
}

// The certificates of a bundle file, read into the store the first time a chain asks for an
// authority that the store does not hold yet, instead of when the store is built: a process whose
// peers all chain to authorities held elsewhere never parses nor holds the bundle.
struct DeferredBundle {
    std::string path;
    std::once_flag read;
};

int findInDeferredBundle(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found) {
    auto* bundle = static_cast<DeferredBundle*>(X509_LOOKUP_get_method_data(lookup));
    std::call_once(bundle->read, [&] {
        // An unreadable bundle adds nothing, as for OpenSSL's own default file.
        X509_load_cert_crl_file(lookup, bundle->path.c_str(), X509_FILETYPE_PEM);
        ERR_clear_error();
    });
    X509_STORE* store = X509_LOOKUP_get_store(lookup);
    if (X509_STORE_lock(store) != 1) return 0;
    X509_OBJECT* held = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), type, name);
    X509* certificate = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
    X509_CRL* revocations = held != nullptr ? X509_OBJECT_get0_X509_CRL(held) : nullptr;
    X509_STORE_unlock(store);
    // The answer lends the store's object, as OpenSSL's own lookups do: the caller takes its own
    // reference, so the one that set1 takes is given back.
    if (certificate != nullptr && X509_OBJECT_set1_X509(found, certificate) == 1) {
        X509_free(certificate);
        return 1;
    }
    if (revocations != nullptr && X509_OBJECT_set1_X509_CRL(found, revocations) == 1) {
        X509_CRL_free(revocations);
        return 1;
    }
    return 0;
}

X509_LOOKUP_METHOD* deferredBundleMethod() {
    static X509_LOOKUP_METHOD* const method = [] {
        X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("bundle read when first needed");
        if (made == nullptr) return made;
        X509_LOOKUP_meth_set_get_by_subject(made, findInDeferredBundle);
        X509_LOOKUP_meth_set_free(made, [](X509_LOOKUP* lookup) {
            delete static_cast<DeferredBundle*>(X509_LOOKUP_get_method_data(lookup));
        });
        return made;
    }();
    return method;
}

// Adds the system's authorities to `store`, as X509_STORE_set_default_paths does (an unreadable
// file or folder adds nothing), but where the certificate folders are hashed an authority is looked
// up in them when a chain needs it, instead of the whole bundle file being parsed up front and held
// (about a megabyte) for the life of the process. A file named by $SSL_CERT_FILE is read all the
// same, when a chain first needs an authority found neither in the store nor in the folders.
bool addSystemAuthorities(X509_STORE* store) {
    if (!systemFoldersHashed()) return X509_STORE_set_default_paths(store) == 1;
    X509_LOOKUP* folders = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    if (folders == nullptr) return false;
    X509_LOOKUP_add_dir(folders, nullptr, X509_FILETYPE_DEFAULT);
    ERR_clear_error();
    const char* named = std::getenv(X509_get_default_cert_file_env());
    if (named == nullptr) return true;
    X509_LOOKUP_METHOD* method = deferredBundleMethod();
    if (method == nullptr) return false;
    X509_LOOKUP* file = X509_STORE_add_lookup(store, method);
    if (file == nullptr) return false;
    auto bundle = std::make_unique<DeferredBundle>();
    bundle->path = named;
    if (X509_LOOKUP_set_method_data(file, bundle.get()) != 1) return false;
    bundle.release();
    return true;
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

void TlsTrust::setExtraCAFileSource(std::function<std::string()> source) {
    std::lock_guard lock(mutex_);
    extraCAFileSource_ = std::move(source);
}

std::string TlsTrust::extraCAFile() const {
    std::function<std::string()> source;
    {
        std::lock_guard lock(mutex_);
        source = extraCAFileSource_;
    }
    return source ? source() : std::string();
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
    if (!built->store || !addSystemAuthorities(built->store)) {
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
