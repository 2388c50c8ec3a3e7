#include <gtest/gtest.h>

#include "Certificate.h"
#include "Fixtures.h"
#include "GeneratedKeys.h"
#include "PrivateKey.h"
#include "PublicKey.h"

namespace sec {
namespace {

using test::bytes;
using test::fixture;

// Key pairs made once for the whole executable (2048-bit generation takes a moment).
const test::GeneratedKeyPair& keys1024() {
    static const test::GeneratedKeyPair keys = test::generateRsaKeyPair(1024);
    return keys;
}
const test::GeneratedKeyPair& keys2048() {
    static const test::GeneratedKeyPair keys = test::generateRsaKeyPair(2048);
    return keys;
}

Bytes message(std::size_t length) {
    Bytes text(length);
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
    return text;
}

TEST(Rsa, ChunkedEncryptionMakesOneBlockPerChunkAndDecryptsBack) {
    for (const test::GeneratedKeyPair* keys : {&keys1024(), &keys2048()}) {
        PublicKey publicKey = PublicKey::fromDer(keys->publicSpki).value();
        PrivateKey privateKey = PrivateKey::fromDer(keys->privatePkcs8).value();
        const std::size_t k = publicKey.blockSize();
        const std::size_t chunk = k - 12;
        SCOPED_TRACE("block size " + std::to_string(k));

        struct Case {
            std::size_t length;
            std::size_t blocks;
        };
        for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{chunk, 1}, Case{chunk + 1, 2}, Case{3 * chunk, 3},
                              Case{3 * chunk + 5, 4}}) {
            const Bytes plain = message(c.length);
            auto encrypted = publicKey.encryptInChunks(plain);
            ASSERT_TRUE(encrypted) << encrypted.error().message;
            EXPECT_EQ(encrypted.value().size(), c.blocks * k) << "length " << c.length;

            auto decrypted = privateKey.decryptBlocks(encrypted.value());
            ASSERT_TRUE(decrypted) << decrypted.error().message;
            EXPECT_EQ(decrypted.value(), plain) << "length " << c.length;
        }
    }
    EXPECT_EQ(PublicKey::fromDer(keys1024().publicSpki).value().blockSize(), 128u);
    EXPECT_EQ(PublicKey::fromDer(keys2048().publicSpki).value().blockSize(), 256u);
}

TEST(Rsa, EachChunkDecryptsOnItsOwnToItsSlice) {
    PublicKey publicKey = PublicKey::fromDer(keys1024().publicSpki).value();
    PrivateKey privateKey = PrivateKey::fromDer(keys1024().privatePkcs8).value();
    const Bytes plain = message(250);
    const Bytes blocks = publicKey.encryptInChunks(plain).value();
    ASSERT_EQ(blocks.size(), 3 * 128u);
    for (std::size_t i = 0; i < 3; ++i) {
        auto chunk = privateKey.decrypt(std::span(blocks).subspan(i * 128, 128));
        ASSERT_TRUE(chunk);
        const std::size_t begin = i * 116;
        EXPECT_EQ(chunk.value(), Bytes(plain.begin() + begin, plain.begin() + std::min<std::size_t>(250, begin + 116)));
    }
}

TEST(Rsa, OneBlockHoldsAtMostBlockSizeLessElevenBytes) {
    PublicKey publicKey = PublicKey::fromDer(keys1024().publicSpki).value();
    PrivateKey privateKey = PrivateKey::fromDer(keys1024().privatePkcs8).value();
    auto full = publicKey.encrypt(message(117));
    ASSERT_TRUE(full) << full.error().message;
    EXPECT_EQ(privateKey.decrypt(full.value()).value(), message(117));

    auto tooLong = publicKey.encrypt(message(118));
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().code, ErrorCode::param);
}

TEST(Rsa, DecryptionRefusesForeignAndMisshapenBlocks) {
    PrivateKey privateKey = PrivateKey::fromDer(keys1024().privatePkcs8).value();
    PublicKey otherKey = PublicKey::fromDer(fixture("rsa1024.spki.der")).value();
    const Bytes foreign = otherKey.encryptInChunks(message(10)).value();

    auto result = privateKey.decryptBlocks(foreign);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::decode);

    const Bytes own = PublicKey::fromDer(keys1024().publicSpki).value().encryptInChunks(message(10)).value();
    auto cut = privateKey.decryptBlocks(std::span(own).first(own.size() - 1));
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, ErrorCode::alignment);
    EXPECT_EQ(privateKey.decrypt(std::span(own).first(64)).error().code, ErrorCode::param);
}

// The signature fixture was made with
//   openssl dgst -sha1 -sign rsa1024.pkcs8.pem -out json.sha1.sig json.txt
TEST(RsaSha1, SignsLikeTheOpensslCommandLineFromPemAndDer) {
    const Bytes data = fixture("json.txt");
    const Bytes expected = fixture("json.sha1.sig");
    const Bytes pem = fixture("rsa1024.pkcs8.pem");

    auto fromPem = PrivateKey::fromPem(std::string(pem.begin(), pem.end()));
    ASSERT_TRUE(fromPem) << fromPem.error().message;
    auto fromDer = PrivateKey::fromDer(fixture("rsa1024.pkcs8.der"));
    ASSERT_TRUE(fromDer) << fromDer.error().message;

    EXPECT_EQ(fromPem.value().signSha1(data).value(), expected);
    EXPECT_EQ(fromDer.value().signSha1(data).value(), expected);
}

TEST(RsaSha1, VerifiesTheSignatureAndRefusesTamperedOnes) {
    const Bytes data = fixture("json.txt");
    const Bytes signature = fixture("json.sha1.sig");
    PublicKey fromSpki = PublicKey::fromDer(fixture("rsa1024.spki.der")).value();
    PublicKey fromCertificate = Certificate::fromDer(fixture("rsa1024.cert.der")).value().publicKey().value();
    PublicKey unrelated = PublicKey::fromDer(test::generateRsaKeyPair(1024).publicSpki).value();

    Bytes tamperedData = data;
    tamperedData[5] ^= 0x01;
    Bytes tamperedSignature = signature;
    tamperedSignature[40] ^= 0x80;
    const Bytes shortSignature(signature.begin(), signature.end() - 1);

    for (const PublicKey* key : {&fromSpki, &fromCertificate}) {
        EXPECT_TRUE(key->verifySha1(data, signature));
        EXPECT_FALSE(key->verifySha1(tamperedData, signature));
        EXPECT_FALSE(key->verifySha1(data, tamperedSignature));
        EXPECT_FALSE(key->verifySha1(data, shortSignature));
        EXPECT_FALSE(key->verifySha1(data, {}));
    }
    EXPECT_FALSE(unrelated.verifySha1(data, signature));
}

TEST(RsaSha1, SignatureOfAFreshKeyVerifiesWithItsPublicKey) {
    const test::GeneratedKeyPair keys = test::generateRsaKeyPair(1024);
    const Bytes data = bytes("partner=\"2088\"&seller=\"shop\"&out_trade_no=\"1\"");
    auto signature = PrivateKey::fromDer(keys.privatePkcs8).value().signSha1(data);
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_EQ(signature.value().size(), 128u);
    EXPECT_TRUE(PublicKey::fromDer(keys.publicSpki).value().verifySha1(data, signature.value()));
}

TEST(RsaKeys, RefuseWhatIsNotAnRsaKey) {
    const Bytes spki = fixture("rsa1024.spki.der");
    Bytes spkiWithTrailer = spki;
    spkiWithTrailer.push_back(0);
    const Bytes pkcs8 = fixture("rsa1024.pkcs8.der");
    Bytes truncatedPkcs8(pkcs8.begin(), pkcs8.end() - 3);

    struct Case {
        const char* what;
        Bytes der;
        ErrorCode expected;
    };
    const Case publicCases[] = {
        {"empty", {}, ErrorCode::format},
        {"garbage", bytes("not a key at all"), ErrorCode::format},
        {"trailing byte", spkiWithTrailer, ErrorCode::format},
        {"private key given as public", pkcs8, ErrorCode::format},
    };
    for (const Case& c : publicCases) {
        auto key = PublicKey::fromDer(c.der);
        ASSERT_FALSE(key) << c.what;
        EXPECT_EQ(key.error().code, c.expected) << c.what;
    }
    const Case privateCases[] = {
        {"empty", {}, ErrorCode::format},
        {"truncated", truncatedPkcs8, ErrorCode::format},
        {"public key given as private", spki, ErrorCode::format},
    };
    for (const Case& c : privateCases) {
        auto key = PrivateKey::fromDer(c.der);
        ASSERT_FALSE(key) << c.what;
        EXPECT_EQ(key.error().code, c.expected) << c.what;
    }

    auto ec = Certificate::fromDer(fixture("ec.cert.der"));
    ASSERT_TRUE(ec);
    auto ecKey = ec.value().publicKey();
    ASSERT_FALSE(ecKey);
    EXPECT_EQ(ecKey.error().code, ErrorCode::unsupported);
}

TEST(RsaKeys, AnEncryptedPemKeyIsRefusedWithoutAskingForAPassPhrase) {
    auto key = PrivateKey::fromPem(test::generateRsaKeyPair(1024).encryptedPem);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().code, ErrorCode::format);
    EXPECT_EQ(PrivateKey::fromPem("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n").error().code,
              ErrorCode::format);
}

}  // namespace
}  // namespace sec
