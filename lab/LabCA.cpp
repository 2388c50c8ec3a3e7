#include "LabCA.h"

#include "OpenSslPtr.h"

#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace lab {

namespace {

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;
constexpr const char* kLeafNames = "IP:127.0.0.1,DNS:localhost";
constexpr const char* kWrongHostName = "DNS:wrong-host.lab.invalid";

std::string makeTemporaryFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tivoro-lab-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("lab: cannot create a temporary folder under " + pattern);
    return buffer.data();
}

void writeFile(const std::string& path, const std::string& content, bool ownerOnly)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out)
        throw std::runtime_error("lab: cannot write " + path);
    if (ownerOnly)
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
}

EvpPkeyPtr generateEcKey()
{
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        throwOpenSslError("generating an EC key");
    return key;
}

EvpPkeyPtr generateRsaKey(int bits)
{
    EvpPkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits)));
    if (!key)
        throwOpenSslError("generating an RSA key");
    return key;
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throwOpenSslError("making a certificate extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    if (!added)
        throwOpenSslError("adding a certificate extension");
}

struct CertificateRequest {
    std::string commonName;
    long validFrom = -kHour;      // seconds from now
    long validUntil = 30 * kDay;  // seconds from now
    bool authority = false;
    std::string subjectAltNames;  // empty: none
};

// Issues a certificate for `subjectKey`; self-signed when `issuer` is null.
X509Ptr issue(const CertificateRequest& request, EVP_PKEY* subjectKey, X509* issuer, EVP_PKEY* issuerKey)
{
    X509Ptr certificate(X509_new());
    if (!certificate)
        throwOpenSslError("creating a certificate");
    X509_set_version(certificate.get(), 2);

    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        throwOpenSslError("drawing a serial number");
    serial[0] &= 0x7f;
    BIGNUM* serialNumber = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(certificate.get()));
    BN_free(serialNumber);

    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), request.validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), request.validUntil);

    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tivoro Lab"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (X509_set_pubkey(certificate.get(), subjectKey) != 1)
        throwOpenSslError("setting a certificate's key");

    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (request.authority) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth,clientAuth");
    }
    if (!request.subjectAltNames.empty())
        addExtension(certificate.get(), signer, NID_subject_alt_name, request.subjectAltNames.c_str());

    if (X509_sign(certificate.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0)
        throwOpenSslError("signing a certificate");
    return certificate;
}

std::string readBio(BIO* bio)
{
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

std::string certificatePem(X509* certificate)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(bio.get(), certificate) != 1)
        throwOpenSslError("writing a certificate");
    return readBio(bio.get());
}

std::string certificateDer(X509* certificate)
{
    unsigned char* data = nullptr;
    const int length = i2d_X509(certificate, &data);
    if (length <= 0)
        throwOpenSslError("encoding a certificate");
    std::string der(reinterpret_cast<char*>(data), static_cast<size_t>(length));
    OPENSSL_free(data);
    return der;
}

std::string privateKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throwOpenSslError("writing a private key");
    return readBio(bio.get());
}

std::string publicKeyPem(EVP_PKEY* key)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PUBKEY(bio.get(), key) != 1)
        throwOpenSslError("writing a public key");
    return readBio(bio.get());
}

} // namespace

struct LabCA::Impl {
    std::string folder;
    std::string caFile;
    std::string caPem;
    EvpPkeyPtr caKey;
    X509Ptr caCertificate;
    CertificateFiles validLeaf;
    CertificateFiles expiredLeaf;
    CertificateFiles wrongHostLeaf;

    CertificateFiles writeLeaf(const std::string& name, const CertificateRequest& request) const
    {
        EvpPkeyPtr key = generateEcKey();
        X509Ptr certificate = issue(request, key.get(), caCertificate.get(), caKey.get());
        CertificateFiles files{folder + "/" + name + ".cert.pem", folder + "/" + name + ".key.pem"};
        writeFile(files.certificateFile, certificatePem(certificate.get()), false);
        writeFile(files.keyFile, privateKeyPem(key.get()), true);
        return files;
    }
};

LabCA::LabCA()
    : impl_(std::make_unique<Impl>())
{
    impl_->folder = makeTemporaryFolder();
    impl_->caKey = generateEcKey();
    CertificateRequest authority{"Tivoro Lab CA", -kDay, 365 * kDay, true, ""};
    impl_->caCertificate = issue(authority, impl_->caKey.get(), nullptr, nullptr);
    impl_->caPem = certificatePem(impl_->caCertificate.get());
    impl_->caFile = impl_->folder + "/ca.cert.pem";
    writeFile(impl_->caFile, impl_->caPem, false);

    impl_->validLeaf = impl_->writeLeaf("leaf-valid", {"localhost", -kHour, 30 * kDay, false, kLeafNames});
    impl_->expiredLeaf = impl_->writeLeaf("leaf-expired", {"localhost", -2 * kDay, -kDay, false, kLeafNames});
    impl_->wrongHostLeaf =
        impl_->writeLeaf("leaf-wrong-host", {"wrong-host.lab.invalid", -kHour, 30 * kDay, false, kWrongHostName});
}

LabCA::~LabCA()
{
    std::error_code error;
    std::filesystem::remove_all(impl_->folder, error);
    if (error)
        std::cerr << "lab: cannot remove " << impl_->folder << ": " << error.message() << "\n";
}

const LabCA& LabCA::shared()
{
    static const LabCA instance;
    return instance;
}

const std::string& LabCA::folder() const { return impl_->folder; }
const std::string& LabCA::caFile() const { return impl_->caFile; }
std::string LabCA::caPem() const { return impl_->caPem; }
const CertificateFiles& LabCA::validLeaf() const { return impl_->validLeaf; }
const CertificateFiles& LabCA::expiredLeaf() const { return impl_->expiredLeaf; }
const CertificateFiles& LabCA::wrongHostLeaf() const { return impl_->wrongHostLeaf; }

RsaIdentity LabCA::issueRsaIdentity(const std::string& name, int bits) const
{
    EvpPkeyPtr key = generateRsaKey(bits);
    X509Ptr certificate = issue({name, -kHour, 365 * kDay, false, ""}, key.get(), impl_->caCertificate.get(),
                                impl_->caKey.get());
    RsaIdentity::Material material;
    material.privateKeyPem = privateKeyPem(key.get());
    material.publicKeyPem = publicKeyPem(key.get());
    material.certificatePem = certificatePem(certificate.get());
    material.certificateDer = certificateDer(certificate.get());
    material.privateKeyFile = impl_->folder + "/" + name + ".key.pem";
    material.certificatePemFile = impl_->folder + "/" + name + ".cert.pem";
    material.certificateDerFile = impl_->folder + "/" + name + ".cert.der";
    writeFile(material.privateKeyFile, material.privateKeyPem, true);
    writeFile(material.certificatePemFile, material.certificatePem, false);
    writeFile(material.certificateDerFile, material.certificateDer, false);
    return RsaIdentity(std::move(material));
}

} // namespace lab
