#include "sample_screens.h"
#include "ui_test_support.h"

#include "Shell.h"

#include <gmock/gmock.h>

#include <sstream>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ShellTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        accounts = std::make_shared<AccountsScreen>(std::vector<std::string>{"13800000001", "13800000002"}, &log);
        show(std::make_shared<NavigationController>(accounts));
    }
    std::string run(const std::string& script) {
        std::istringstream in(script);
        out.str("");
        EXPECT_EQ(shell.runScript(in), 0);
        return out.str();
    }
    std::vector<std::string> log;
    std::shared_ptr<AccountsScreen> accounts;
    std::ostringstream out;
    std::vector<std::optional<std::string>> networks;
    Shell shell{out, ShellHooks{[this](const std::optional<std::string>& ssid) { networks.push_back(ssid); }}};
};

TEST_F(ShellTest, AScriptEchoesEachCommandAndPrintsTheScreenAfterIt) {
    std::string output = run("# a comment\n\nrow 1\nback\nquit\nrow 0\n");
    EXPECT_THAT(output, HasSubstr("=== 我的时长卡 ===\n-- §0 帐号 --\n  0) 13800000001 >\n"));
    EXPECT_THAT(output, HasSubstr("> row 1\n=== [< 我的时长卡] 13800000002 ===\n"));
    EXPECT_THAT(output, HasSubstr("> back\n=== 我的时长卡 ===\n"));
    EXPECT_THAT(output, HasSubstr("> quit\n"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("> row 0")));  // nothing runs after quit
}

TEST_F(ShellTest, BadCommandsSayWhyAndChangeNothing) {
    std::string output = run("fly away\nrow x\nrow 9\ntap 没有这个\nwait -1\nalert 确定\ntab 探索\n");
    EXPECT_THAT(output, HasSubstr("! unknown command \"fly\""));
    EXPECT_THAT(output, HasSubstr("! row needs N [SECTION] as numbers"));
    EXPECT_THAT(output, HasSubstr("! section 0 has no row 9 (it has 2)"));
    EXPECT_THAT(output, HasSubstr("! no view shows \"没有这个\""));
    EXPECT_THAT(output, HasSubstr("! wait needs a number of seconds"));
    EXPECT_THAT(output, HasSubstr("! no alert or action sheet is shown"));
    EXPECT_THAT(output, HasSubstr("! no tab bar on screen"));
    EXPECT_EQ(accounts->navigationController()->viewControllers().size(), 1u);
}

TEST_F(ShellTest, TypesIntoFieldsDeletesRowsAndHandsTheNetworkToTheHook) {
    std::string output = run("delete 0\ntap +添加帐号\ntype 手机号 = 139\ntype 00\nreturn\nssid Velantra\nssid none\n");
    EXPECT_THAT(output, HasSubstr("(deleted with \"移除\")"));
    EXPECT_THAT(accounts->accounts, ElementsAre("13800000002"));
    EXPECT_EQ(accounts->form->field->text(), "13900");
    EXPECT_THAT(networks, ElementsAre(std::optional<std::string>("Velantra"), std::nullopt));
}

TEST_F(ShellTest, WithoutAWifiHookTheSsidCommandSaysSo) {
    std::ostringstream plainOut;
    Shell plain(plainOut);
    plain.execute("ssid Velantra");
    EXPECT_THAT(plainOut.str(), HasSubstr("! this program has no Wi-Fi layer"));
}

}  // namespace
}  // namespace ui::testing
