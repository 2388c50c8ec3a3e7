#include "Certificate.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "Zlib.h"

// rsa1024.cert.der.z is the certificate's DER compressed as one zlib stream by
//   perl -MCompress::Zlib -e 'undef $/; binmode STDIN; binmode STDOUT; print compress(<STDIN>)'

namespace sec {
namespace {

using test::bytes;
using test::fixture;

Bytes zlibCompress(const Bytes& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    Bytes compressed(size);
    EXPECT_EQ(compress2(compressed.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
    compressed.resize(size);
    return compressed;
}

TEST(Certificate, FromCompressedDerGivesTheRsaKeyThatChecksItsOwnersSignature) {
    auto certificate = Certificate::fromCompressedDer(fixture("rsa1024.cert.der.z"));
    ASSERT_TRUE(certificate) << certificate.error().message;
    auto key = certificate.value().publicKey();
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key.value().blockSize(), 128u);
    EXPECT_TRUE(key.value().verifySha1(fixture("json.txt"), fixture("json.sha1.sig")));
    EXPECT_EQ(key.value().encryptInChunks(Bytes(117, 'x')).value().size(), 2 * 128u);
}

TEST(Certificate, RefusesWhatIsNotOneWholeCertificate) {
    const Bytes der = fixture("rsa1024.cert.der");
    const Bytes compressed = fixture("rsa1024.cert.der.z");
    Bytes withTrailer = der;
    withTrailer.push_back(0);

    struct Case {
        const char* what;
        Bytes input;
        bool compressedInput;
    };
    const Case cases[] = {
        {"empty DER", {}, false},
        {"truncated DER", Bytes(der.begin(), der.end() - 10), false},
        {"DER with a trailing byte", withTrailer, false},
        {"compressed DER given as DER", compressed, false},
        {"empty stream", {}, true},
        {"plain DER given as a stream", der, true},
        {"truncated stream", Bytes(compressed.begin(), compressed.end() - 20), true},
        {"stream of something else", zlibCompress(bytes("hello, not a certificate")), true},
    };
    for (const Case& c : cases) {
        auto certificate = c.compressedInput ? Certificate::fromCompressedDer(c.input) : Certificate::fromDer(c.input);
        ASSERT_FALSE(certificate) << c.what;
        EXPECT_EQ(certificate.error().code, ErrorCode::format) << c.what;
    }
}

TEST(Zlib, InflatesStreamsOfAnyRatioAndRefusesDamagedOnes) {
    Bytes sparse(200000, 0);
    sparse[123456] = 7;
    Bytes varied(5000);
    for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);

    EXPECT_EQ(Zlib::inflate(fixture("rsa1024.cert.der.z")).value(), fixture("rsa1024.cert.der"));
    EXPECT_EQ(Zlib::inflate(zlibCompress(sparse)).value(), sparse);
    EXPECT_EQ(Zlib::inflate(zlibCompress(varied)).value(), varied);
    EXPECT_EQ(Zlib::inflate(zlibCompress({})).value(), Bytes{});
    EXPECT_EQ(Zlib::inflate({}).value(), Bytes{});

    Bytes corrupted = zlibCompress(varied);
    corrupted[corrupted.size() / 2] ^= 0xff;
    Bytes badChecksum = zlibCompress(varied);
    badChecksum.back() ^= 0x01;
    for (const Bytes& damaged : {corrupted, badChecksum, bytes("plain text")}) {
        auto result = Zlib::inflate(damaged);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ErrorCode::format);
    }
}

}  // namespace
}  // namespace sec
