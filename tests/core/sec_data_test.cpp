#include "SecDataManager.h"

#include "FileManager.h"

#include "OwnServiceFake.h"
#include "RsaIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The service's side: the private key the build made beside the bundle's certificate.
lab::RsaIdentity serviceKey() {
    lab::RsaIdentity::Material material;
    material.privateKeyPem = fnd::FileManager::readFile(lab::OwnServiceFake::defaultPrivateKeyFile()).value_or("");
    return lab::RsaIdentity(std::move(material));
}

std::string decryptBlocks(const lab::RsaIdentity& key, const std::string& body) {
    const std::size_t block = static_cast<std::size_t>(key.blockSize());
    std::string plain;
    for (std::size_t offset = 0; offset < body.size(); offset += block) {
        std::optional<std::string> chunk = key.decrypt(std::string_view(body).substr(offset, block));
        EXPECT_TRUE(chunk) << "block at " << offset;
        plain += chunk.value_or("");
    }
    return plain;
}

TEST(SecDataManagerTest, BodiesAreEncryptedInChunksOfTheBlockSizeLessTwelve) {
    const lab::RsaIdentity key = serviceKey();
    const std::size_t block = static_cast<std::size_t>(key.blockSize());
    SecDataManager& manager = SecDataManager::sharedManager();
    EXPECT_EQ(&manager, &SecDataManager::sharedManager());

    struct Case {
        std::size_t length;
        std::size_t blocks;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{block - 12, 1}, Case{block - 11, 2}, Case{3 * (block - 12), 3}}) {
        SCOPED_TRACE(c.length);
        std::string plain;
        for (std::size_t i = 0; i < c.length; ++i) plain += static_cast<char>('a' + i % 26);
        const std::optional<std::string> body = manager.getSecretData(plain);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->size(), c.blocks * block);
        EXPECT_EQ(decryptBlocks(key, *body), plain);
    }
}

}  // namespace
