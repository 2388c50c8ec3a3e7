#include "AccountNumberLookup.h"
#include "ProvinceMapper.h"

#include "DataTestHome.h"
#include "LoopSpin.h"

#include "Settings.h"
#include "TextField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using core_test::DataTestHome;
using test_support::spinUntil;

// An account field and a password field as a form has them, and the answers the lookup handed on.
class AccountNumberLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
        ProvinceMapper::FreeInstance();
        password->setText("of the account before");
    }
    void TearDown() override {
        lookup.reset();
        ProvinceMapper::FreeInstance();
    }

    // Types `text` over the account field, as an edit does.
    bool edit(const std::string& text) {
        account->setText(text);
        return lookup->edited(account, *password);
    }
    void waitForAnswers() { ASSERT_TRUE(spinUntil([&] { return lookup->pending() == 0; })); }

    DataTestHome home;
    std::shared_ptr<ui::TextField> account = std::make_shared<ui::TextField>();
    std::shared_ptr<ui::TextField> password = std::make_shared<ui::TextField>();
    // The "sid" of each answer handed on ("-" for none).
    std::vector<std::string> answers;
    std::unique_ptr<AccountNumberLookup> lookup = std::make_unique<AccountNumberLookup>(
        [this](const std::optional<fnd::Value>& province) { answers.push_back(province ? (*province)["sid"].stringValue() : "-"); });
};

struct EditCase {
    const char* name;
    const char* text;
    bool lookedUp;
    const char* answer;  // the sid handed on; nullptr: none handed
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LookupEditTest : public AccountNumberLookupTest, public ::testing::WithParamInterface<EditCase> {};

// A looked-up edit empties the password at once; a shorter one leaves it and asks nothing.
TEST_P(LookupEditTest, LooksUpTextsOfMoreThanTenCharacters) {
    const EditCase& c = GetParam();
    EXPECT_EQ(edit(c.text), c.lookedUp);
    EXPECT_EQ(password->text(), c.lookedUp ? "" : "of the account before");
    waitForAnswers();
    EXPECT_EQ(answers, c.answer ? std::vector<std::string>{c.answer} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LookupEditTest,
    ::testing::Values(EditCase{"TenDigits", "1330123456", false, nullptr},
                      // Ten characters of three bytes each.
                      EditCase{"TenWideCharacters", "一二三四五六七八九十", false, nullptr},
                      EditCase{"OperatorMobile", "13301234567", true, "bj"},
                      EditCase{"TimeCardInLowerCase", "w12345678901", true, "qg"},
                      EditCase{"UnknownNumber", "09999999999x", true, "-"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// The answer comes once the loop turns: a password typed by then belongs to the new account.
TEST_F(AccountNumberLookupTest, APasswordTypedBeforeTheAnswerStays) {
    ASSERT_TRUE(edit("13301234567"));
    password->setText("typed meanwhile");
    waitForAnswers();
    EXPECT_EQ(answers, std::vector<std::string>{"bj"});
    EXPECT_EQ(password->text(), "typed meanwhile");
}

// Only the answer for the text the field holds is handed on, whichever lookup ends first; the
// end of an edit upper-casing a time card keeps its answer.
TEST_F(AccountNumberLookupTest, OnlyTheAnswerForTheTextTheFieldHoldsIsHandedOn) {
    ASSERT_TRUE(edit("13301234567"));
    ASSERT_TRUE(edit("w12345678901"));
    account->setText("W12345678901");
    waitForAnswers();
    EXPECT_EQ(answers, std::vector<std::string>{"qg"});

    answers.clear();
    ASSERT_TRUE(edit("13301234567"));
    account->setText("");
    waitForAnswers();
    EXPECT_TRUE(answers.empty());
}

// A person typing a long number edits it once a character: the edits made while a lookup runs do
// not each start one (and hold a copy of the text until the loop turns), but are looked up together
// once it ends; the one answer handed on is for the text the field holds.
TEST_F(AccountNumberLookupTest, EditsWhileALookupRunsAreLookedUpTogetherOnceItEnds) {
    std::string typed = "1330123456";
    int mostPending = 0;
    for (int i = 0; i < 2000; ++i) {
        typed += "7";
        ASSERT_TRUE(edit(typed));
        mostPending = std::max(mostPending, lookup->pending());
    }
    EXPECT_EQ(mostPending, 1);
    EXPECT_EQ(password->text(), "");
    waitForAnswers();
    EXPECT_EQ(answers, std::vector<std::string>{"-"});

    // Typed back to a number the map knows: its answer comes.
    answers.clear();
    ASSERT_TRUE(edit("13301234567x"));
    ASSERT_TRUE(edit("13301234567"));
    waitForAnswers();
    EXPECT_EQ(answers, std::vector<std::string>{"bj"});
}

}  // namespace
