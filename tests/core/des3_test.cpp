#include "DES3Util.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Known answers enciphered with the openssl program:
//   printf TEXT | openssl enc -des-ede3-cbc -K <hex of the 24 key characters> -iv 1F2E3D4C5B6A7988 -base64 -A
constexpr const char* kSettings =
    R"({"payment": {"tripleDESKey": "7A3F9C2E58B1D4067E2A9C3F", "tripleDESIV": "1F2E3D4C5B6A7988"}})";

class DES3UtilTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Settings::loadText(kSettings); }
};

TEST_F(DES3UtilTest, OpensRepliesEncipheredWithTheDeploymentKeyAndIv) {
    struct Case {
        const char* base64;
        std::string plain;
    };
    for (const Case& c : {Case{"/3dcgUd6AIR2tbS6JBgkjhVlqRzC9B2BDoAJiscLatk=", R"({"result":0,"token":"5b2f1c"})"},
                          Case{"HwPeEfnt/W4X+U44tMBR+Q==", "卡号已发放"},
                          Case{"Fv26f1exitlEIw8rZIf+iQ==", "12345678"},
                          Case{"Fv26f1exitlE\nIw8rZIf+iQ==", "12345678"}}) {
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(DES3Util::decrypt(c.base64), c.plain);
    }
}

TEST_F(DES3UtilTest, AnythingElseGivesAnEmptyText) {
    // Empty, not Base64, one block of two, not whole blocks.
    for (const char* text : {"", "not base64!", "Fv26f1exitk=", "Fv26f1exitlEIw8rZIf+"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DES3Util::decrypt(text), "");
    }
}

TEST_F(DES3UtilTest, WithoutAUsableKeyNothingIsOpened) {
    for (const char* settings : {R"({})", R"({"payment": {"tripleDESKey": "short", "tripleDESIV": "1F2E3D4C5B6A7988"}})",
                                 R"({"payment": {"tripleDESKey": "7A3F9C2E58B1D4067E2A9C3F", "tripleDESIV": "1F2E3D4C"}})",
                                 R"({"payment": {"tripleDESKey": "7A3F9C2E58B1D4067E2A9C3F", "tripleDESIV": "1F2E3D4C5B6A79ZZ"}})"}) {
        SCOPED_TRACE(settings);
        fnd::Settings::loadText(settings);
        EXPECT_EQ(DES3Util::decrypt("Fv26f1exitlEIw8rZIf+iQ=="), "");
    }
}

}  // namespace
