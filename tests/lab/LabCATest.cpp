#include "HttpServer.h"
#include "LabCA.h"
#include "LoopbackClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using lab::CertificateFiles;
using lab::LabCA;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

struct VerificationCase {
    const char* name;
    const CertificateFiles& (LabCA::*leaf)() const;
    bool trustLabCA;
    const char* host;
    long expected;
};

void PrintTo(const VerificationCase& test, std::ostream* out)
{
    *out << test.name;
}

class LabCAVerification : public testing::TestWithParam<VerificationCase> {};

TEST_P(LabCAVerification, ClientsTrustingTheCAAcceptOnlyTheValidLeafForItsNames)
{
    const VerificationCase& test = GetParam();
    const LabCA& ca = LabCA::shared();
    lab::HttpServer server((ca.*test.leaf)());

    LoopbackClient client(server.port());
    EXPECT_EQ(client.startTls(test.trustLabCA ? ca.caFile() : "", test.host), test.expected)
        << X509_verify_cert_error_string(test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, LabCAVerification,
    testing::Values(
        VerificationCase{"ValidByAddress", &LabCA::validLeaf, true, "127.0.0.1", X509_V_OK},
        VerificationCase{"ValidByName", &LabCA::validLeaf, true, "localhost", X509_V_OK},
        VerificationCase{"Untrusted", &LabCA::validLeaf, false, "127.0.0.1", X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
        VerificationCase{"Expired", &LabCA::expiredLeaf, true, "127.0.0.1", X509_V_ERR_CERT_HAS_EXPIRED},
        VerificationCase{"WrongHostByAddress", &LabCA::wrongHostLeaf, true, "127.0.0.1", X509_V_ERR_IP_ADDRESS_MISMATCH},
        VerificationCase{"WrongHostByName", &LabCA::wrongHostLeaf, true, "localhost", X509_V_ERR_HOSTNAME_MISMATCH}),
    [](const testing::TestParamInfo<VerificationCase>& info) { return info.param.name; });

TEST(LabCA, HttpsServerAnswersAnHttplibClientThatTrustsTheCA)
{
    const LabCA& ca = LabCA::shared();
    lab::HttpServer server(ca.validLeaf());
    server.enqueue("GET", "/hello", lab::Answer::make(200, "over tls"));
    EXPECT_TRUE(server.isTls());
    EXPECT_EQ(server.baseUrl(), "https://127.0.0.1:" + std::to_string(server.port()));

    httplib::SSLClient trusting(server.host(), server.port());
    trusting.set_ca_cert_path(ca.caFile().c_str());
    trusting.enable_server_certificate_verification(true);
    auto answer = trusting.Get("/hello");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body, "over tls");

    lab::HttpServer expired(ca.expiredLeaf());
    httplib::SSLClient refusing(expired.host(), expired.port());
    refusing.set_ca_cert_path(ca.caFile().c_str());
    refusing.enable_server_certificate_verification(true);
    auto refused = refusing.Get("/hello");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::SSLServerVerification);
    EXPECT_EQ(expired.requestCount(), 0u);
}

TEST(LabCA, WritesPemFilesIntoItsOwnFolderAndRemovesThem)
{
    std::string folder;
    {
        LabCA ca;
        folder = ca.folder();
        for (const std::string& file : {ca.caFile(), ca.validLeaf().certificateFile, ca.validLeaf().keyFile,
                                        ca.expiredLeaf().keyFile, ca.wrongHostLeaf().certificateFile}) {
            EXPECT_EQ(std::filesystem::path(file).parent_path(), folder);
            EXPECT_NE(readFile(file).find("-----BEGIN"), std::string::npos) << file;
        }
        EXPECT_EQ(readFile(ca.caFile()), ca.caPem());
        EXPECT_EQ(std::filesystem::status(ca.validLeaf().keyFile).permissions() & std::filesystem::perms::group_read,
                  std::filesystem::perms::none);
        EXPECT_NE(ca.folder(), LabCA::shared().folder());
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

class RsaIdentityTest : public testing::Test {
protected:
    static void SetUpTestSuite() { identity_ = std::make_unique<lab::RsaIdentity>(LabCA::shared().issueRsaIdentity("service")); }
    static void TearDownTestSuite() { identity_.reset(); }

    static std::unique_ptr<lab::RsaIdentity> identity_;
};

std::unique_ptr<lab::RsaIdentity> RsaIdentityTest::identity_;

TEST_F(RsaIdentityTest, DerCertificateCarriesThePublicKeyOfThePair)
{
    const auto& material = identity_->material();
    EXPECT_EQ(readFile(material.certificateDerFile), material.certificateDer);
    EXPECT_EQ(readFile(material.privateKeyFile), material.privateKeyPem);
    EXPECT_EQ(identity_->blockSize(), 256);

    const auto* der = reinterpret_cast<const unsigned char*>(material.certificateDer.data());
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(material.certificateDer.size()));
    ASSERT_NE(certificate, nullptr);
    EVP_PKEY* fromCertificate = X509_get0_pubkey(certificate);
    BIO* bio = BIO_new_mem_buf(material.publicKeyPem.data(), static_cast<int>(material.publicKeyPem.size()));
    EVP_PKEY* fromPem = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(fromCertificate, fromPem), 1);
    EVP_PKEY_free(fromPem);
    BIO_free(bio);
    X509_free(certificate);
}

TEST_F(RsaIdentityTest, DecryptsWhatItsPublicKeyEncrypted)
{
    const std::string block = identity_->encrypt("{\"op\":\"temp.card\"}");
    EXPECT_EQ(block.size(), 256u);
    EXPECT_EQ(identity_->decrypt(block), "{\"op\":\"temp.card\"}");
    std::string damaged = block;
    damaged[10] ^= 0x55;
    EXPECT_EQ(identity_->decrypt(damaged), std::nullopt);
    EXPECT_EQ(identity_->decrypt("short"), std::nullopt);
}

TEST_F(RsaIdentityTest, VerifiesSha1SignaturesMadeWithItsPrivateKey)
{
    const std::string& pem = identity_->material().privateKeyPem;
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    ASSERT_NE(key, nullptr);
    const std::string data = "partner=1&order=42";
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    BIO_free(bio);

    EXPECT_TRUE(identity_->verifySha1(data, signature));
    EXPECT_FALSE(identity_->verifySha1(data + "&amount=1", signature));
    signature[0] ^= 1;
    EXPECT_FALSE(identity_->verifySha1(data, signature));
}

} // namespace
