/*
 * Checks the TripleDES cipher against a fixture of known answers in both directions, the failure
 * words it returns in place of text, and its need for a key filler from the settings. Results are
 * plain strings, so a failure is told apart from text only by isFailureText matching one of six
 * exact words. The fixture loads a valid filler before each test; the tests that remove or shorten
 * it, or load the bundled deployment file, reload the settings themselves.
 */
#include "TripleDES.h"

#include "Base64.h"
#include "FileManager.h"
#include "Settings.h"
#include "SystemLogListener.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One fixture line: the key text, the plain text and the expected Base64 ciphertext.
struct KnownAnswer {
    std::string keyText;
    std::string plain;
    std::string cipher;
};

// The fixture's lines: key text | plain text | Base64 ciphertext, made with the openssl command
// line written at the top of the file.
std::vector<KnownAnswer> knownAnswers() {
    // An unreadable fixture gives an empty string, so no lines are parsed and the size assertion
    // in the test fails.
    const std::string path = std::string(TIVORO_SOURCE_DIR) + "/tests/roaming/fixtures/triple_des_known_answers.txt";
    std::vector<KnownAnswer> answers;
    std::istringstream lines(fnd::FileManager::readFile(path).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto first = line.find('|');
        const auto second = line.find('|', first + 1);
        // The plain text lies between the two bars and the ciphertext after the second: for
        // "k|p|c", first is 1 and second 3, giving "k", "p" and "c".
        answers.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return answers;
}

class TripleDESTest : public ::testing::Test {
protected:
    // Each test starts with a 24-character filler in the settings.
    void SetUp() override { fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "A1B2C3D4E5F60718293A4B5C"}})"); }
};

TEST_F(TripleDESTest, MatchesTheOpensslKnownAnswersBothWays) {
    const std::vector<KnownAnswer> answers = knownAnswers();
    ASSERT_EQ(answers.size(), 12u);  // long, medium, short and empty key texts, three plain texts each
    // The listener gathers system log lines while stdout and stderr are captured, so the test can
    // show where the cipher's console line goes and that the terminal stays silent.
    SystemLogListener systemLog;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const KnownAnswer& answer : answers) {
        SCOPED_TRACE("key text \"" + answer.keyText + "\", plain \"" + answer.plain + "\"");
        EXPECT_EQ(TripleDES::doCipher(answer.plain, answer.keyText, TripleDES::kEncrypt), answer.cipher);
        EXPECT_EQ(TripleDES::doCipher(answer.cipher, answer.keyText, TripleDES::kDecrypt), answer.plain);
    }
    // The console line goes to the system log; the terminal carries the program's own screens.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The first answer's ciphertext is logged after "data is: " and ends its line.
    EXPECT_NE(systemLog.joined().find("data is: " + answers.front().cipher + "\n"), std::string::npos);
}

TEST_F(TripleDESTest, FailuresAnswerWithTheirWord) {
    const std::string key = "Partner-Net";
    const std::string valid = "VODfW7iGt7Tc5GWMLHhTmc/GBAMe0YzwluBWQ60OpVS6rJaQM42A5A==";
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"decoded length not a multiple of 8", fnd::Base64::encode(std::string("12345")), "ALIGNMENT"},
        {"padding that does not check out", fnd::Base64::encode(std::string(16, 'x')), "DECODE ERROR"},
        {"nothing to decipher", "", "DECODE ERROR"},
        {"text that is not Base64", "not base64 at all!", "DECODE ERROR"},
    };
    // Each malformed input maps to a failure word, and isFailureText must recognise that word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string result = TripleDES::doCipher(c.text, key, TripleDES::kDecrypt);
        EXPECT_EQ(result, c.expected);
        EXPECT_TRUE(TripleDES::isFailureText(result));
    }
    // Another key text never gives the plain text back.
    EXPECT_NE(TripleDES::doCipher(valid, "Other-Net", TripleDES::kDecrypt), "CustomerID=1234;UserNamePrefix=BRQ/");
    // A direction value of 7, neither kEncrypt nor kDecrypt, gives PARAM ERROR.
    EXPECT_EQ(TripleDES::doCipher(valid, key, 7), "PARAM ERROR");
}

TEST_F(TripleDESTest, WithoutTheDeploymentFillerNoKeyCanBeFormed) {
    fnd::Settings::loadText(R"({"roaming": {}})");
    // With no filler, or one as short as "short", even encrypting fails with PARAM ERROR.
    EXPECT_EQ(TripleDES::doCipher("abc", "Partner-Net", TripleDES::kEncrypt), "PARAM ERROR");
    fnd::Settings::loadText(R"({"roaming": {"tripleDESKeyFiller": "short"}})");
    EXPECT_EQ(TripleDES::doCipher("abc", "Partner-Net", TripleDES::kEncrypt), "PARAM ERROR");
}

TEST_F(TripleDESTest, TheBundledDeploymentSettingsCarryTheFiller) {
    fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
    // The bundled deployment file must supply a filler under which this ciphertext deciphers to
    // "12345678".
    EXPECT_EQ(TripleDES::doCipher("jghz+jlmf9v9b1mV1+mIdg==", "Partner-Net", TripleDES::kDecrypt), "12345678");
}

TEST(TripleDESFailureTextTest, OnlyTheSixWordsAreFailures) {
    for (const char* word : {"PARAM ERROR", "BUFFER TOO SMALL", "MEMORY FAILURE", "ALIGNMENT", "DECODE ERROR", "UNIMPLEMENTED"}) {
        EXPECT_TRUE(TripleDES::isFailureText(word)) << word;
    }
    // Matching is exact: lower case or a trailing space is no failure word.
    for (const char* text : {"", "decode error", "CustomerID=1", "ALIGNMENT "}) {
        EXPECT_FALSE(TripleDES::isFailureText(text)) << text;
    }
}

}  // namespace
