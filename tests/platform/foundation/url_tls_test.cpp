/*
 * Checks the HTTPS certificate rules of URLConnection and TlsTrust against a local lab::HttpServer
 * that presents leaf certificates issued by lab::LabCA. Each case picks a server certificate with
 * leafFiles and a trust setup with useTrust, which replaces the global Settings so that TlsTrust
 * sees a different extra CA file. The fixture's TearDown puts the deployment settings back
 * afterwards. The tests cover four things: whole requests, including that no request reaches an
 * unchecked peer; session resumption across threads; raw OpenSSL handshakes set up only through
 * TlsTrust, and caching of the shared client context; and how system authorities are found from
 * OpenSSL's certificate folder and file environment variables.
 */
#include "Bundle.h"
#include "Settings.h"
#include "TlsTrust.h"
#include "URLConnection.h"
#include "runloop_test_support.h"

#include "HttpServer.h"
#include "LabCA.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace fnd {
namespace {

using testing::VirtualTimeTest;

enum class Leaf { Valid, Expired, WrongHost };
enum class Trust { LabCA, SystemOnly, MissingFile };

// Maps a Leaf to the matching certificate files of the shared lab CA.
const lab::CertificateFiles& leafFiles(Leaf leaf) {
    const lab::LabCA& ca = lab::LabCA::shared();
    switch (leaf) {
    case Leaf::Valid:
        return ca.validLeaf();
    case Leaf::Expired:
        return ca.expiredLeaf();
    case Leaf::WrongHost:
        return ca.wrongHostLeaf();
    }
    // Reached only for a value outside the three enumerators, so every path still returns a
    // reference.
    return ca.validLeaf();
}

// Replaces the process-wide settings so that TlsTrust reads a different tls.extraCAFile: the lab
// CA file, no tls section at all, or a path in the lab folder that does not exist. Each call
// overwrites what the previous one loaded, so rows in a loop do not carry trust into each other.
void useTrust(Trust trust) {
    switch (trust) {
    case Trust::LabCA:
        Settings::loadText(R"({"tls": {"extraCAFile": ")" + lab::LabCA::shared().caFile() + R"("}})");
        break;
    case Trust::SystemOnly:
        // A document without a tls key, so only the system authorities are trusted and the lab CA
        // is not.
        Settings::loadText(R"({"other": 1})");
        break;
    case Trust::MissingFile:
        Settings::loadText(R"({"tls": {"extraCAFile": ")" + lab::LabCA::shared().folder() + R"(/absent.pem"}})");
        break;
    }
}

class UrlTlsTest : public VirtualTimeTest {
protected:
    // useTrust leaves the global Settings pointing at lab files. Reloading deployment.json from
    // the main bundle, when the bundle has one, restores what later tests expect before the
    // virtual-time teardown runs.
    void TearDown() override {
        if (auto deployment = Bundle::main().pathForResource("deployment", "json")) Settings::load(*deployment);
        VirtualTimeTest::TearDown();
    }
};

// Each row starts its own server with one leaf, queues one answer for GET /secure, sets the trust,
// then sends a synchronous request to the row's host name. A zero errorCode means the full
// exchange must succeed; any other value is the URLError code the check must produce.
TEST_F(UrlTlsTest, PeerMustChainToTheTrustedAuthoritiesAndNameTheHost) {
    struct Case {
        const char* name;
        Leaf leaf;
        Trust trust;
        const char* host;
        int errorCode;  // 0: the exchange completes
    };
    const Case cases[] = {
        {"valid leaf, lab CA trusted", Leaf::Valid, Trust::LabCA, "127.0.0.1", 0},
        {"valid leaf by its DNS name", Leaf::Valid, Trust::LabCA, "localhost", 0},
        {"lab CA not trusted", Leaf::Valid, Trust::SystemOnly, "127.0.0.1", URLError::ServerCertificateUntrusted},
        {"expired leaf", Leaf::Expired, Trust::LabCA, "127.0.0.1", URLError::ServerCertificateHasBadDate},
        {"leaf for another host", Leaf::WrongHost, Trust::LabCA, "127.0.0.1", URLError::ServerCertificateUntrusted},
        {"extra CA file missing", Leaf::Valid, Trust::MissingFile, "127.0.0.1", URLError::SecureConnectionFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so each row gets a new port and a request count starting at zero,
        // and the server is torn down at the end of the iteration.
        lab::HttpServer server(leafFiles(c.leaf));
        server.enqueue("GET", "/secure", lab::Answer::make(200, "secret page"));
        useTrust(c.trust);

        auto result = URLConnection::sendSynchronousRequest(
            URLRequest("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/secure"));
        if (c.errorCode == 0) {
            ASSERT_FALSE(result.error) << result.error->description();
            ASSERT_TRUE(result.response);
            EXPECT_EQ(result.response->statusCode(), 200);
            EXPECT_EQ(result.data, "secret page");
        } else {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code(), c.errorCode) << result.error->description();
            // A failed certificate check must give no response object at all, not an error next to
            // a partial response.
            EXPECT_FALSE(result.response);
            EXPECT_EQ(server.requestCount(), 0u);  // nothing was sent to an unchecked peer
        }
    }
}

// The first request makes a full handshake, so no session is resumed yet. The second runs on
// another thread and so, as the inner comment says, on a new connection. A count of 1 therefore
// shows that TLS session resumption happened, not reuse of a kept-alive socket. It also shows the
// session from the verified first handshake was offered and accepted.
TEST_F(UrlTlsTest, ALaterConnectionToAVerifiedServerResumesItsSession) {
    lab::HttpServer server(leafFiles(Leaf::Valid));
    useTrust(Trust::LabCA);
    const URLRequest request(server.url("/page"));
    auto first = URLConnection::sendSynchronousRequest(request);
    ASSERT_FALSE(first.error) << first.error->description();
    EXPECT_EQ(server.resumedTlsSessions(), 0u);

    // Another thread's exchanges have connections of their own: a new one, to the same server.
    URLConnection::SynchronousResult second;
    // Joined before the asserts below so that `second` is fully written when it is read; this is
    // also what makes capturing by reference sound.
    std::thread([&] { second = URLConnection::sendSynchronousRequest(request); }).join();
    ASSERT_FALSE(second.error) << second.error->description();
    EXPECT_EQ(second.response->statusCode(), first.response->statusCode());
    EXPECT_EQ(server.resumedTlsSessions(), 1u);
}

// A blocking TLS handshake of a client made from `context`.
bool handshakeWith(SSL_CTX* context, int port, const std::string& expectedHost) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Always connects to loopback, whatever expectedHost says. The name is used only for the
    // certificate check, so a leaf can be tested against a name the server does not really answer
    // to.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        // expectHost must be set on the SSL object before SSL_connect so the name check runs
        // during the handshake. If it fails, short-circuiting skips the handshake. The verify
        // result is checked as well because SSL_connect can return 1 on a context that does not
        // abort on verification failure.
        ok = TlsTrust::expectHost(ssl, expectedHost) && SSL_connect(ssl) == 1 &&
             SSL_get_verify_result(ssl) == X509_V_OK;
        // SSL_set_fd does not hand the descriptor to the SSL object, so the socket is closed
        // separately below, on both the connected and the failed path.
        SSL_free(ssl);
    }
    close(fd);
    return ok;
}

// A blocking TLS handshake with an OpenSSL client set up only through TlsTrust, as the engine's
// streams do.
bool handshake(int port, const std::string& expectedHost) {
    // A new context per call, so nothing from an earlier row's trust carries over. configure loads
    // whatever the current Settings name.
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    std::string error;
    bool configured = TlsTrust::shared().configure(context, error);
    // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
    // void, and this helper returns bool.
    EXPECT_TRUE(configured) << error;
    const bool ok = configured && handshakeWith(context, port, expectedHost);
    SSL_CTX_free(context);
    return ok;
}

// The same trust matrix at the raw OpenSSL level. A client set up only through TlsTrust must
// reject an untrusted CA, an expired leaf, a leaf for another host, and a name the valid leaf does
// not carry.
TEST_F(UrlTlsTest, StreamClientsGetTheSameChecks) {
    struct Case {
        const char* name;
        Leaf leaf;
        Trust trust;
        const char* expectedHost;
        bool accepted;
    };
    const Case cases[] = {
        {"valid leaf by address", Leaf::Valid, Trust::LabCA, "127.0.0.1", true},
        {"valid leaf by name", Leaf::Valid, Trust::LabCA, "localhost", true},
        {"valid leaf, other name expected", Leaf::Valid, Trust::LabCA, "portal.example", false},
        {"lab CA not trusted", Leaf::Valid, Trust::SystemOnly, "127.0.0.1", false},
        {"expired leaf", Leaf::Expired, Trust::LabCA, "127.0.0.1", false},
        {"leaf for another host", Leaf::WrongHost, Trust::LabCA, "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lab::HttpServer server(leafFiles(c.leaf));
        useTrust(c.trust);
        EXPECT_EQ(handshake(server.port(), c.expectedHost), c.accepted);
    }
}

// clientContext hands out one context while the trusted authorities stay the same: the second call
// returns the identical pointer. The host name is still checked per connection, since it comes
// from expectHost on each SSL. Moving to system-only trust gives a different context that rejects
// the lab leaf. A missing extra CA file gives null, with an error naming the file.
TEST_F(UrlTlsTest, TheSharedClientContextFollowsTheTrustedAuthorities) {
    lab::HttpServer server(leafFiles(Leaf::Valid));
    std::string error;
    useTrust(Trust::LabCA);
    const auto trusting = TlsTrust::shared().clientContext(error);
    ASSERT_TRUE(trusting) << error;
    EXPECT_EQ(TlsTrust::shared().clientContext(error), trusting);  // made once
    EXPECT_TRUE(handshakeWith(trusting.get(), server.port(), "127.0.0.1"));
    EXPECT_FALSE(handshakeWith(trusting.get(), server.port(), "portal.example"));

    useTrust(Trust::SystemOnly);
    const auto systemOnly = TlsTrust::shared().clientContext(error);
    ASSERT_TRUE(systemOnly) << error;
    EXPECT_NE(systemOnly, trusting);
    EXPECT_FALSE(handshakeWith(systemOnly.get(), server.port(), "127.0.0.1"));

    useTrust(Trust::MissingFile);
    EXPECT_FALSE(TlsTrust::shared().clientContext(error));
    EXPECT_NE(error.find("absent.pem"), std::string::npos) << error;
}

// extraCAFile mirrors the settings: the lab CA path, or empty when there is no tls section. The
// same SSL_CTX is then configured twice, first with an explicitly empty extraCAFile, which must
// succeed, then with a missing file, which must fail and name it.
TEST_F(UrlTlsTest, ExtraCAFileIsReadFromTheDeploymentSettings) {
    useTrust(Trust::LabCA);
    EXPECT_EQ(TlsTrust::shared().extraCAFile(), lab::LabCA::shared().caFile());
    useTrust(Trust::SystemOnly);
    EXPECT_EQ(TlsTrust::shared().extraCAFile(), "");
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    std::string error;
    Settings::loadText(R"({"tls": {"extraCAFile": ""}})");
    EXPECT_TRUE(TlsTrust::shared().configure(context, error)) << error;
    useTrust(Trust::MissingFile);
    EXPECT_FALSE(TlsTrust::shared().configure(context, error));
    EXPECT_NE(error.find("absent.pem"), std::string::npos) << error;
    SSL_CTX_free(context);
}

// The system's authorities come from $SSL_CERT_DIR (or OpenSSL's default folder) when it names
// certificates by subject hash, with $SSL_CERT_FILE read as well; from the default bundle file
// otherwise. Each case points the variables at a folder of its own and builds a trust of its own.
TEST_F(UrlTlsTest, SystemAuthoritiesAreLookedUpInTheHashedCertificateFolder) {
    // Builds the name OpenSSL's hashed-folder lookup expects: the subject-name hash as eight hex
    // digits plus ".0", the suffix that numbers certificates sharing a hash. The 10 characters fit
    // the 16-byte buffer with room for the terminator.
    const std::string caFile = lab::LabCA::shared().caFile();
    std::unique_ptr<FILE, int (*)(FILE*)> pem(std::fopen(caFile.c_str(), "r"), &std::fclose);
    ASSERT_TRUE(pem);
    std::unique_ptr<X509, void (*)(X509*)> ca(PEM_read_X509(pem.get(), nullptr, nullptr, nullptr), &X509_free);
    ASSERT_TRUE(ca);
    char hashedName[16];
    std::snprintf(hashedName, sizeof hashedName, "%08lx.0", X509_subject_name_hash(ca.get()));

    // Three folders under the lab folder. hashed holds the lab CA under its hash name. empty holds
    // nothing. other holds a hash-style file that is the leaf rather than the CA, so it cannot
    // vouch for the leaf.
    const std::string root = lab::LabCA::shared().folder() + "/system-trust";
    const std::string hashed = root + "/hashed";
    const std::string empty = root + "/empty";
    const std::string otherHashed = root + "/other";
    std::filesystem::create_directories(hashed);
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(otherHashed);
    // overwrite_existing lets a run reuse folders left behind by an earlier run that stopped
    // before remove_all.
    std::filesystem::copy_file(caFile, hashed + "/" + hashedName, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(leafFiles(Leaf::Valid).certificateFile, otherHashed + "/00000000.0",
                               std::filesystem::copy_options::overwrite_existing);

    struct Case {
        const char* name;
        std::string folder;
        std::optional<std::string> file;
        bool accepted;
    };
    // The second row gives a colon-separated list of folders, the separator OpenSSL uses for this
    // variable on POSIX. It also names the lab CA file directly.
    const Case cases[] = {
        {"the lab CA in a hashed folder", hashed, std::nullopt, true},
        {"a hashed folder and the lab CA as the named file", empty + ":" + hashed, caFile, true},
        {"a hashed folder without the lab CA, which the named file holds", otherHashed, caFile, true},
        {"a hashed folder without the lab CA and no named file", otherHashed, std::nullopt, false},
        {"a hashed folder without the lab CA and an absent named file", otherHashed, root + "/absent.pem", false},
        {"no hashed folder: the named file", empty, caFile, true},
        {"no hashed folder, the default bundle", empty, std::nullopt, false},
    };
    // One server for every row; trust changes per row only through the environment and a new
    // TlsTrust.
    lab::HttpServer server(leafFiles(Leaf::Valid));
    // System-only settings, so the lab CA can be trusted only if it is found in the system
    // locations.
    useTrust(Trust::SystemOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(X509_get_default_cert_dir_env(), c.folder.c_str(), 1);
        if (c.file) {
            ::setenv(X509_get_default_cert_file_env(), c.file->c_str(), 1);
        } else {
            ::unsetenv(X509_get_default_cert_file_env());
        }
        // A local TlsTrust rather than the shared one, so it reads the environment just set
        // instead of a context made for an earlier row.
        TlsTrust trust;
        std::string error;
        const auto context = trust.clientContext(error);
        ASSERT_TRUE(context) << error;
        EXPECT_EQ(handshakeWith(context.get(), server.port(), "127.0.0.1"), c.accepted);
        // The verdict must hold when the same context is used again, not only on its first
        // handshake.
        EXPECT_EQ(handshakeWith(context.get(), server.port(), "127.0.0.1"), c.accepted) << "a second handshake";
    }
    ::unsetenv(X509_get_default_cert_dir_env());
    ::unsetenv(X509_get_default_cert_file_env());
    // Removes the folders only after the variables that point at them are unset.
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace fnd
