/*
 * Drives the account-list screen through its stored files, table cells and the test driver. It
 * checks which accounts are listed, marked current, masked, cached and fetched, and how switches,
 * edits and deletions reach the list file and the current-account file. Small helpers build
 * account records and read names back from both files. AccountListTest pushes a fresh list screen
 * over a plain root and counts "accountConfig" posts; tests store files first and call open()
 * afterwards, because the screen reads them as it is built. Parameterised suites cover how long
 * cached figures stay shown, and AccountSwitchTest repeats switching and deleting while logged on,
 * checking the gateway's logoff and login requests.
 */
#include "StackTest.h"

#include "FullDisk.h"

#include <gmock/gmock.h>

#include "AccountConfigUtil.h"
#include "AccountViewController.h"
#include "ApInfoDownloader.h"
#include "Clock.h"
#include "EditAccountViewController.h"
#include "FileManager.h"
#include "FileUtil.h"
#include "KeyedArchive.h"
#include "NotificationCenter.h"
#include "DriverError.h"
#include "ProgressHUD.h"
#include "TableView.h"
#include "VelantraWifi.h"
#include "ZentravoViewController.h"

#include <string>
#include <vector>

namespace screen_test {
namespace {

// Builds the minimal record the list and current-account files hold: user name, city and password
// under their CFG_ keys.
fnd::Value account(const std::string& name, const std::string& city, const std::string& password) {
    return fnd::Value::dictionary({{"CFG_UserName", name}, {"CFG_City", city}, {"CFG_Password", password}});
}

// A gift account is an ordinary record with BOOL_Unmodifi set; all gifts share city and password,
// so only the name tells two apart.
fnd::Value gift(const std::string& name) {
    fnd::Value record = account(name, "qg", "gift77x");
    record.set("BOOL_Unmodifi", true);
    return record;
}

// Keeps the records' order, so comparisons against a vector check order as well as content.
std::vector<std::string> namesIn(const fnd::Value::Array& list) {
    std::vector<std::string> names;
    for (const auto& record : list) names.push_back(record["CFG_UserName"].stringValue());
    return names;
}

// A missing or unreadable list file reads as an empty list here, so an empty result cannot tell an
// absent file from an empty one.
std::vector<std::string> storedNames() {
    return namesIn(AccountConfigUtil::GetAccountList().value_or(fnd::Value::Array{}));
}

// Empty when no current account is saved; the deletion tests use that to see that no account is
// current.
std::string currentName() {
    const auto current = AccountConfigUtil::GetConfig();
    return current ? current->get("CFG_UserName").stringValue() : std::string();
}

// The account list pushed over a plain root screen, with "accountConfig" counted.
class AccountListTest : public StackTest {
protected:
    // The observer is added after the base setup, so only posts made during the test are counted;
    // tests use the count to tell a real switch or clear from a tap that changes nothing.
    void SetUp() override {
        StackTest::SetUp();
        fnd::NotificationCenter::defaultCenter().addObserver(this, "accountConfig", nullptr,
                                                             [this](const fnd::Notification&) { ++configPosts; });
    }
    // The observer goes first because its lambda captures this and must not run while the fixture
    // is being torn down.
    void TearDown() override {
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        list.reset();
        StackTest::TearDown();
    }
    // An ASSERT inside a void helper only returns from the helper, so a failed write is reported
    // but the test body carries on.
    static void storeList(const std::vector<fnd::Value>& records) {
        ASSERT_TRUE(AccountConfigUtil::SaveAccountList(fnd::Value::Array(records)));
    }
    static void setCurrent(const fnd::Value& record) { ASSERT_TRUE(AccountConfigUtil::SaveCurrentAccount(record)); }
    // Must follow storeList and setCurrent: the tests expect the screen to read both files while
    // it is built and shown.
    void open() {
        list = std::make_shared<EditAccountViewController>();
        push(list);
    }
    ui::TableView& table() { return list->tableView(); }
    // With any account listed, section 0 holds the accounts and section 1 the add row; with none,
    // the add row is row 0 of section 0.
    ui::TableViewCell* cell(int row, int section = 0) {
        return table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
    }
    // Marked means the row's image is the select image; a row that is not drawn counts as unmarked
    // instead of failing.
    bool marked(int row) {
        ui::TableViewCell* shown = cell(row);
        return shown && shown->imageView().image() && shown->imageView().image()->name() == "select_shezhi.png";
    }
    // The detail label carries the formatted time left and is empty while no figure is known.
    std::string timeLeft(int row) { return cell(row)->detailTextLabel()->text(); }
    // The label is found by tag; a missing label reads as empty, which is also what a stale or
    // zero expiry shows.
    std::string expiry(int row) {
        ui::View* label = cell(row)->contentView().viewWithTag(EditAccountViewController::kExpireLabelTag);
        return label ? static_cast<ui::Label*>(label)->text() : std::string();
    }
    bool hasEditButton(int row) {
        return cell(row)->contentView().viewWithTag(EditAccountViewController::kEditButtonTag) != nullptr;
    }
    // The right bar button is the edit toggle; tests expect it disabled when no account is listed.
    bool editEnabled() { return list->navigationItem().rightBarButtonItem()->isEnabled(); }

    std::shared_ptr<EditAccountViewController> list;
    int configPosts = 0;
};

// With only a current-account file, opening the screen writes a list holding that one account,
// which storedNames then reads back from the new file.
TEST_F(AccountListTest, WithoutAListFileTheCurrentAccountBecomesTheListAndIsMarked) {
    setCurrent(account(kMobile, "bj", kPassword));
    open();
    EXPECT_EQ(list->title(), "我的时长卡");
    EXPECT_EQ(storedNames(), std::vector<std::string>{kMobile});
    ASSERT_EQ(table().numberOfSections(), 2);
    EXPECT_EQ(cell(0)->textLabel().text(), kMobile);
    EXPECT_TRUE(marked(0));
    EXPECT_EQ(list->selectIndexRow(), 0);
    EXPECT_EQ(cell(0, 1)->textLabel().text(), EditAccountViewController::kAddRowText);
    EXPECT_TRUE(editEnabled());
}

// With nothing to list, no list file is created and the hint about getting a card is shown instead
// of rows.
TEST_F(AccountListTest, WithoutAnyAccountOnlyTheAddRowShowsAndEditIsDisabled) {
    open();
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName()));
    ASSERT_EQ(table().numberOfSections(), 1);
    EXPECT_EQ(cell(0)->textLabel().text(), EditAccountViewController::kAddRowText);
    EXPECT_NE(driver.screen().find("获取时长卡的途径"), std::string::npos);
    EXPECT_FALSE(editEnabled());
}

// Gift names are masked: the eleven-character CH987654321 keeps its first four and last three
// characters, while the short CH12 keeps all it has before the stars.
TEST_F(AccountListTest, AGiftAccountIsMaskedHasNoEditButtonAndIsNotAskedForItsTimeLeft) {
    FileUtil::addToTrustList("CH987654321");
    FileUtil::addToTrustList(kTimeCard);
    storeList({gift("CH987654321"), account(kTimeCard, "qg", "card77x"), gift("CH12")});
    open();
    EXPECT_EQ(cell(0)->textLabel().text(), "CH98****321(赠送帐号)");
    EXPECT_EQ(cell(2)->textLabel().text(), "CH12****(赠送帐号)");
    // editBtn enters edit mode directly, where only editable rows get an edit button.
    list->editBtn();
    EXPECT_FALSE(hasEditButton(0));
    EXPECT_TRUE(hasEditButton(1));
    // The time card is asked each time its row is drawn; the gift accounts never are.
    ASSERT_TRUE(spinUntil([&] { return balance.accountsAsked().size() >= 1; }));
    // settle lets the remaining row draws finish, so Each judges every request made, not just the
    // first.
    settle();
    EXPECT_THAT(balance.accountsAsked(), ::testing::Each(std::string(kTimeCard)));
}

// One cached time-left case: the figure's date is storedAgo seconds before now, and shown says
// whether the cached figure is used.
struct Freshness {
    const char* name;
    std::int64_t storedAgo;
    bool shown;
};

void PrintTo(const Freshness& c, std::ostream* os) { *os << c.name; }

class AccountListFreshnessTest : public AccountListTest, public ::testing::WithParamInterface<Freshness> {};

// 3725 seconds is 1 hour, 2 minutes and 5 seconds, hence 01 : 02 : 05. A stale figure is dropped
// from the in-memory record, and the row asks the balance service again.
TEST_P(AccountListFreshnessTest, ACachedTimeLeftIsShownWhileFreshAndAskedForAgainWhenStale) {
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    fnd::Value card = account(kTimeCard, "qg", "card77x");
    card.set("CFG_LEFTTIME", std::int64_t{3725});
    card.set("CFG_lefttime_date", now - GetParam().storedAgo);
    storeList({card});
    open();
    if (GetParam().shown) {
        EXPECT_EQ(timeLeft(0), "01 : 02 : 05");
        EXPECT_TRUE(list->mulArray().front().contains("CFG_LEFTTIME"));
    } else {
        EXPECT_EQ(timeLeft(0), "");
        EXPECT_FALSE(list->mulArray().front().contains("CFG_LEFTTIME"));
        ASSERT_TRUE(spinUntil([&] { return !balance.accountsAsked().empty(); }));
    }
}

// The cut-off is one hour inclusive: 3600 seconds old is still shown, 3601 is not. A date 500
// seconds in the future counts as fresh.
INSTANTIATE_TEST_SUITE_P(Ages, AccountListFreshnessTest,
                         ::testing::Values(Freshness{"StoredNow", 0, true}, Freshness{"AnHourAgo", 3600, true},
                                           Freshness{"OneSecondMore", 3601, false},
                                           Freshness{"InTheFuture", -500, true}),
                         [](const ::testing::TestParamInfo<Freshness>& info) { return std::string(info.param.name); });

// One expiry case: the expiry lies expiresIn seconds after now and was stored storedAgo seconds
// ago; shown is the expected label text, empty when the cached expiry is dropped.
struct Expiry {
    const char* name;
    std::int64_t storedAgo;
    std::int64_t expiresIn;
    const char* shown;
};

void PrintTo(const Expiry& c, std::ostream* os) { *os << c.name; }

class AccountListExpiryTest : public AccountListTest, public ::testing::WithParamInterface<Expiry> {};

// The expiry stays in the in-memory record exactly when a label is expected, so an empty expected
// text also means the cached value was discarded.
TEST_P(AccountListExpiryTest, TheExpiryShowsWhileFresh) {
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    fnd::Value card = account(kMobile, "bj", kPassword);
    card.set("CFG_EXPIRETIME", now + GetParam().expiresIn);
    card.set("CFG_expiretime_date", now - GetParam().storedAgo);
    storeList({card});
    open();
    EXPECT_EQ(expiry(0), GetParam().shown);
    EXPECT_EQ(list->mulArray().front().contains("CFG_EXPIRETIME"), *GetParam().shown != '\0');
}

// kStart is 2023-11-14 22:13:20 UTC; the tests run with TZ unset (UTC).
INSTANTIATE_TEST_SUITE_P(Ages, AccountListExpiryTest,
                         ::testing::Values(Expiry{"ADayAgo", 86400, 86400 * 30, "有效期至2023-12-14"},
                                           Expiry{"ADayAndASecondAgo", 86401, 86400 * 30, ""},
                                           Expiry{"ExpiresThisSecond", 0, 0, "帐号已过期"},
                                           Expiry{"ExpiresNextSecond", 0, 1, "有效期至2023-11-14"}),
                         [](const ::testing::TestParamInfo<Expiry>& info) { return std::string(info.param.name); });

// A list may hold an expiry of 0 stored for a reply that gave no date: that is no date, so the row
// shows nothing for it and asks again.
TEST_F(AccountListTest, AStoredExpiryOfZeroIsNoDateAndIsAskedForAgain) {
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    // The service answers with a date thirty days on, in milliseconds; the test expects it stored
    // in seconds, now + 2592000.
    ownService.handle("card.life", [now](const lab::OwnServiceFake::Envelope&) {
        return R"({"result": 0, "expiredate": )" + std::to_string((now + 86400 * 30) * 1000) + "}";
    });
    fnd::Value card = account(kTimeCard, "qg", "card77x");
    card.set("CFG_EXPIRETIME", std::int64_t{0});
    card.set("CFG_expiretime_date", now);
    storeList({card});
    open();
    // Before the answer arrives, the zero expiry shows nothing, as a missing date would.
    EXPECT_EQ(expiry(0), "");
    ASSERT_TRUE(spinUntil([&] { return !expiry(0).empty(); }));
    EXPECT_EQ(expiry(0), "有效期至2023-12-14");
    EXPECT_EQ(AccountConfigUtil::GetAccountList()->front()["CFG_EXPIRETIME"].integerValue(), now + 86400 * 30);
}

// The balance service reports -2.5 for the card. The screen shows 02 : 30 : 00 and stores 9000
// seconds, 2.5 hours, dated with the current clock time.
TEST_F(AccountListTest, ATrustedTimeCardShowsTheFigureTheServiceReports) {
    FileUtil::addToTrustList(kTimeCard);
    balance.setBalance(kTimeCard, "-2.5");
    storeList({account(kTimeCard, "qg", "card77x")});
    open();
    ASSERT_TRUE(spinUntil([&] { return !timeLeft(0).empty(); }));
    EXPECT_EQ(timeLeft(0), "02 : 30 : 00");
    const auto stored = AccountConfigUtil::GetAccountList()->front();
    EXPECT_EQ(stored["CFG_LEFTTIME"].integerValue(), 9000);
    EXPECT_EQ(stored["CFG_lefttime_date"].integerValue(), static_cast<std::int64_t>(fnd::Clock::now()));
}

// A figure is written to the list file, never to the current-account file; the record carries it
// there when it becomes current again.
TEST_F(AccountListTest, AFigureOfTheCurrentAccountReachesItsFileOnlyWithTheNextSwitch) {
    FileUtil::addToTrustList(kTimeCard);
    balance.setBalance(kTimeCard, "-2.5");
    storeList({account(kTimeCard, "qg", "card77x"), account(kMobile, "bj", kPassword)});
    setCurrent(account(kTimeCard, "qg", "card77x"));
    open();
    ASSERT_TRUE(marked(0));
    ASSERT_TRUE(spinUntil([&] { return !timeLeft(0).empty(); }));
    // The fetched figure went only to the list file; the current-account file lacks it although
    // the card is current.
    EXPECT_FALSE(AccountConfigUtil::GetConfig()->contains("CFG_LEFTTIME"));

    // Switching away and back copies the list record, which now holds the figure, into the
    // current-account file.
    driver.selectRow(1);
    driver.selectRow(0);
    EXPECT_EQ(currentName(), kTimeCard);
    EXPECT_EQ(AccountConfigUtil::GetConfig()->get("CFG_LEFTTIME").integerValue(), 9000);
}

// Passes a row fetcher's time left on to the list and counts it, so a test knows the answer was
// handled even when the list rightly drops it.
class TimeLeftRelay : public ApInfoDownloaderDelegate {
public:
    // Keeps the screen's delegate and puts itself in its place. The destructor calls setDelegate
    // on the fetcher to restore the screen, so the fetcher must still exist when a relay is
    // destroyed.
    explicit TimeLeftRelay(ApInfoDownloader& fetcher) : fetcher_(fetcher), target_(fetcher.delegate()) {
        fetcher.setDelegate(this);
    }
    ~TimeLeftRelay() override { fetcher_.setDelegate(target_); }
    // Counts before forwarding, so heard rises even when the screen ignores the figure.
    void appApInfomationDidLoadWithLefttime(const ui::IndexPath& indexPath, int seconds) override {
        ++heard;
        target_->appApInfomationDidLoadWithLefttime(indexPath, seconds);
    }
    // Expiry answers pass straight through and are not counted.
    void appApInfomationDidLoadWithExpiretime(const ui::IndexPath& indexPath, long seconds) override {
        target_->appApInfomationDidLoadWithExpiretime(indexPath, seconds);
    }
    int heard = 0;

private:
    ApInfoDownloader& fetcher_;
    ApInfoDownloaderDelegate* target_;
};

// The figures asked for rows 0 and 1 arrive after row 0 was deleted and the second account moved
// into its place: the first account's hour is not stored on it, and row 1 no longer exists.
TEST_F(AccountListTest, ALateFigureAfterADeletionIsNotStoredOnTheAccountNowInItsRow) {
    const std::string other = "CH987654321";
    FileUtil::addToTrustList(kTimeCard);
    FileUtil::addToTrustList(other);
    // Cached figures keep the rows from asking (and an expiry answer from redrawing a row) until
    // the refresh asks both time lefts once.
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    std::vector<fnd::Value> records{account(kTimeCard, "qg", "card77x"), account(other, "qg", "other77x")};
    for (fnd::Value& record : records) {
        record.set("CFG_LEFTTIME", std::int64_t{60});
        record.set("CFG_lefttime_date", now);
        record.set("CFG_EXPIRETIME", now + 86400);
        record.set("CFG_expiretime_date", now);
    }
    storeList(records);
    open();
    // The cached figures mean opening the screen sent no balance request.
    EXPECT_EQ(balance.server().requestCount(), 0u);
    // Two held answers, one per row, keep both requests pending until release, so the replies land
    // after the deletion.
    for (int i = 0; i < 2; ++i)
        balance.server().enqueue("POST", lab::TimeCardBalanceService::kServicePath,
                                 lab::Answer::make(200, lab::TimeCardBalanceService::reply("0", "-1"), "text/xml")
                                     .heldUntilRelease());
    // refreshBtn asks both rows again despite the cache, giving the two requests waited for next.
    list->refreshBtn();
    ASSERT_TRUE(spinUntil([&] { return balance.server().requestCount() == 2; }));
    ASSERT_TRUE(list->fetcherForRow(0) && list->fetcherForRow(1));
    // The relays are locals, so they are destroyed at the end of the test body, before TearDown
    // releases the screen.
    TimeLeftRelay first(*list->fetcherForRow(0));
    TimeLeftRelay second(*list->fetcherForRow(1));

    // After this the second account sits in row 0 and row 1 no longer exists.
    driver.deleteRow(0);
    EXPECT_EQ(namesIn(list->mulArray()), std::vector<std::string>{other});
    // Releasing the held answers delivers both figures; the wait below needs each relay to have
    // heard one.
    balance.server().release();
    ASSERT_TRUE(spinUntil([&] { return first.heard == 1 && second.heard == 1; }));
    // The account now in row 0 holds no time left, in memory or in the list file, so the late
    // figure for its row was not applied to it.
    EXPECT_FALSE(list->mulArray().front().contains("CFG_LEFTTIME"));
    EXPECT_EQ(timeLeft(0), "");
    EXPECT_FALSE(AccountConfigUtil::GetAccountList()->front().contains("CFG_LEFTTIME"));
}

// Logged off, tapping the marked row changes nothing and posts nothing. Tapping another row makes
// it current at once and posts once, and no gateway request follows even a minute later.
TEST_F(AccountListTest, TappingAnotherRowWhileLoggedOffSwitchesAtOnceWithoutLogin) {
    storeList({account(kMobile, "bj", kPassword), account(kTimeCard, "qg", "card77x")});
    setCurrent(account(kMobile, "bj", kPassword));
    open();
    ASSERT_TRUE(marked(0));
    driver.selectRow(0);
    EXPECT_EQ(configPosts, 0);

    driver.selectRow(1);
    EXPECT_EQ(currentName(), kTimeCard);
    EXPECT_EQ(configPosts, 1);
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));
    EXPECT_EQ(list->selectIndexRow(), 1);
    // Advancing the clock gives any delayed login a chance to start; the gateway count shows none
    // did.
    fnd::Clock::advance(60);
    EXPECT_EQ(gateway.server().requestCount(), 0u);
    // The list file is never written on a switch.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{kMobile, kTimeCard}));
}

// The add row is row 0 of section 1. The editor opens in add mode, and saving pops back to the
// list, which appends the new account.
TEST_F(AccountListTest, TheAddRowOpensTheEditorInAddModeAndASavedAccountJoinsTheList) {
    storeList({account(kMobile, "bj", kPassword)});
    open();
    driver.selectRow(0, 1);
    auto* editor = dynamic_cast<AccountViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), AccountViewController::kModeAdd);
    editor->userInput()->setText("13912345678");
    // The typed number has to survive the editor's table being reloaded before the password is
    // typed.
    editor->tableView().reloadData();
    editor->passInput()->setText("other77x");
    driver.tap("存储");
    EXPECT_EQ(top(), list.get());
    EXPECT_EQ(namesIn(list->mulArray()), (std::vector<std::string>{kMobile, "13912345678"}));
    EXPECT_EQ(cell(1)->textLabel().text(), "13912345678");
}

// Row edit buttons exist only in edit mode, so the toggle is tapped first; the editor then
// receives the row it edits and starts with that account's number.
TEST_F(AccountListTest, EditingTheCurrentAccountsNumberKeepsItCurrentAndMarkedInItsRow) {
    storeList({account("13912345678", "zx", "other77x"), account(kMobile, "bj", kPassword)});
    setCurrent(account(kMobile, "bj", kPassword));
    open();
    driver.tap("编辑");
    auto* button = cell(1)->contentView().viewWithTag(EditAccountViewController::kEditButtonTag);
    ASSERT_NE(button, nullptr);
    driver.tapView(*button);
    auto* editor = dynamic_cast<AccountViewController*>(top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->mode(), AccountViewController::kModeEdit);
    EXPECT_EQ(editor->editRow(), 1);
    EXPECT_EQ(editor->userInput()->text(), kMobile);

    editor->userInput()->setText("15301234567");
    editor->passInput()->setText(kPassword);
    driver.tap("存储");
    EXPECT_EQ(top(), list.get());
    // The renamed account keeps its row and stays current, so the current-account file takes the
    // new number.
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"13912345678", "15301234567"}));
    EXPECT_EQ(currentName(), "15301234567");
    EXPECT_TRUE(marked(1));
    EXPECT_FALSE(marked(0));
}

// An edit whose write fails never leaves the list without the account: the edited row takes its
// place in one write, and a failure of that write is told while the editor stays open; saved again
// once the disk has room, the edit lands in its row.
TEST_F(AccountListTest, AnEditThatCannotBeWrittenLeavesTheAccountListedAndIsTold) {
    const fnd::Value other = account("13912345678", "zx", "other77x");
    const fnd::Value before = account(kMobile, "bj", kPassword);
    const fnd::Value edited = account(kMobile, "bj", "n3w7pass");
    storeList({other, before});
    setCurrent(before);
    open();
    driver.tap("编辑");
    auto* button = cell(1)->contentView().viewWithTag(EditAccountViewController::kEditButtonTag);
    ASSERT_NE(button, nullptr);
    driver.tapView(*button);
    auto* editor = dynamic_cast<AccountViewController*>(top());
    ASSERT_NE(editor, nullptr);
    editor->passInput()->setText("n3w7pass");
    // Room for the list without the edited account, not for the list with it.
    const std::size_t withoutIt = fnd::KeyedArchive::archivedData(fnd::Value::array({other}))->size();
    ASSERT_LT(withoutIt, fnd::KeyedArchive::archivedData(fnd::Value::array({other, edited}))->size());
    {
        // The disk limit lasts while full is in scope; the ASSERT_LT above ensures the list with
        // the edit exceeds it.
        const test_support::FullDisk full(withoutIt);
        driver.tap("存储");
    }
    EXPECT_EQ(alertText(), "提示|帐号信息无法写入本机存储，请检查存储空间后重新尝试！|确定");
    EXPECT_EQ(top(), editor);
    // The failed save left both files as they were: the old record is still in its row and still
    // current.
    EXPECT_EQ(AccountConfigUtil::GetAccountList(), (fnd::Value::Array{other, before}));
    EXPECT_EQ(AccountConfigUtil::GetConfig(), before);

    // After the alert is dismissed, the same editor saves again with room, and the edit replaces
    // the old record in row 1.
    driver.pressAlertButton("确定");
    driver.tap("存储");
    EXPECT_EQ(top(), list.get());
    EXPECT_EQ(AccountConfigUtil::GetAccountList(), (fnd::Value::Array{other, edited}));
    EXPECT_EQ(AccountConfigUtil::GetConfig(), edited);
    EXPECT_TRUE(marked(1));
}

// deleteRow returns the delete control's title. Removing the row above shifts the current account
// to row 0, and the selected index follows it.
TEST_F(AccountListTest, DeletingARowAboveTheCurrentOneKeepsTheMarkOnTheSameAccount) {
    storeList({account("13912345678", "zx", "other77x"), account(kMobile, "bj", kPassword)});
    setCurrent(account(kMobile, "bj", kPassword));
    open();
    EXPECT_EQ(driver.deleteRow(0), "删除");
    EXPECT_EQ(list->selectIndexRow(), 0);
    EXPECT_TRUE(marked(0));
    EXPECT_EQ(storedNames(), std::vector<std::string>{kMobile});
    EXPECT_EQ(currentName(), kMobile);
}

// Logged off, deleting the current row clears the current account at once, posts one notification
// and leaves the selection at -1.
TEST_F(AccountListTest, DeletingTheCurrentAccountWhileLoggedOffLeavesNoAccountCurrent) {
    storeList({account(kMobile, "bj", kPassword), account("13912345678", "zx", "other77x")});
    setCurrent(account(kMobile, "bj", kPassword));
    open();
    driver.deleteRow(0);
    EXPECT_EQ(currentName(), "");
    EXPECT_EQ(configPosts, 1);
    EXPECT_EQ(list->selectIndexRow(), -1);
    EXPECT_FALSE(marked(0));
    EXPECT_EQ(storedNames(), std::vector<std::string>{"13912345678"});
    // The account that moved into the deleted row's place can be made current.
    driver.selectRow(0);
    EXPECT_EQ(currentName(), "13912345678");
    EXPECT_TRUE(marked(0));
}

// Deleting the last row in edit mode also ends edit mode, because the add row alone cannot be
// edited, and the table drops to the single add section.
TEST_F(AccountListTest, DeletingTheLastAccountInEditModeEndsEditModeAndDisablesEdit) {
    storeList({account(kMobile, "bj", kPassword)});
    open();
    driver.tap("编辑");
    ASSERT_TRUE(table().isEditing());
    driver.deleteRow(0);
    EXPECT_FALSE(table().isEditing());
    EXPECT_FALSE(editEnabled());
    EXPECT_EQ(table().numberOfSections(), 1);
    EXPECT_TRUE(storedNames().empty());
}

TEST_F(AccountListTest, SwipingAwayTheLastAccountOutsideEditModeDisablesEdit) {
    storeList({account(kMobile, "bj", kPassword)});
    open();
    ASSERT_TRUE(editEnabled());
    driver.deleteRow(0);
    EXPECT_FALSE(table().isEditing());
    EXPECT_FALSE(editEnabled());
    EXPECT_EQ(table().numberOfSections(), 1);
    // With the toggle disabled, the driver throws DriverError on the tap, and no delete control
    // appears.
    EXPECT_THROW(driver.tap("编辑"), ui::DriverError);
    EXPECT_FALSE(table().isEditing());
    EXPECT_EQ(driver.screen().find("⊖"), std::string::npos);
}

// In edit mode the account rows show the delete control; the add row, which cannot be edited,
// shows none.
TEST_F(AccountListTest, EditModeMarksOnlyTheAccountRowsForDeletion) {
    storeList({account(kMobile, "bj", kPassword), account("CH123456789", "qg", kPassword)});
    open();
    driver.tap("编辑");
    const std::string screen = driver.screen();
    // The printed screen numbers rows as n) and puts the delete control before an editable row's
    // text.
    EXPECT_NE(screen.find("0) ⊖ "), std::string::npos) << screen;
    EXPECT_NE(screen.find("1) ⊖ "), std::string::npos) << screen;
    // The add row text appears, but never preceded by the delete control.
    EXPECT_EQ(screen.find("⊖ +添加帐号"), std::string::npos) << screen;
    EXPECT_NE(screen.find("+添加帐号"), std::string::npos) << screen;
}

// The edit button and the expiry label share the row and swap visibility as edit mode is entered
// and left.
TEST_F(AccountListTest, EditModeShowsTheRowEditButtonsAndHidesTheExpiry) {
    const auto now = static_cast<std::int64_t>(fnd::Clock::now());
    fnd::Value card = account(kMobile, "bj", kPassword);
    card.set("CFG_EXPIRETIME", now + 86400 * 30);
    card.set("CFG_expiretime_date", now);
    storeList({card});
    open();
    ui::View* edit = cell(0)->contentView().viewWithTag(EditAccountViewController::kEditButtonTag);
    ui::View* label = cell(0)->contentView().viewWithTag(EditAccountViewController::kExpireLabelTag);
    ASSERT_TRUE(edit && label);
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(label->isHidden());
    driver.tap("编辑");
    EXPECT_FALSE(edit->isHidden());
    EXPECT_TRUE(label->isHidden());
    driver.tap("完成");
    EXPECT_TRUE(edit->isHidden());
    EXPECT_FALSE(label->isHidden());
}

// 90061 seconds is 25 hours, 1 minute and 1 second, so hours do not wrap at 24; a negative count
// gives no string.
TEST(AccountListTimeLeft, HoursMinutesAndSecondsOrNothingWhenNegative) {
    EXPECT_EQ(EditAccountViewController::getTimeLeftString(0), "00 : 00 : 00");
    EXPECT_EQ(EditAccountViewController::getTimeLeftString(90061), "25 : 01 : 01");
    EXPECT_EQ(EditAccountViewController::getTimeLeftString(-1), std::nullopt);
}

// Switching while logged on to the lab's hotspot: the connection screen is the tab root, the
// account list is pushed over it.
class AccountSwitchTest : public ConnectionTest {
protected:
    void TearDown() override {
        // The screen is released first, before the base teardown runs.
        list.reset();
        ConnectionTest::TearDown();
    }
    // Logs on with the first account from the connection screen and pushes the list.
    void loggedOnWithList() {
        // The gateway knows both accounts, the card under a full login name, so a switch to either
        // one can log on.
        gateway.addAccount(kMobileLogin, kPassword);
        gateway.addAccount("CH123456789@card.corvanta.example", "card77x");
        ASSERT_TRUE(AccountConfigUtil::SaveAccountList(
            {account(kMobile, "bj", kPassword), account(kTimeCard, "qg", "card77x")}));
        setAccount(kMobile, "bj", kPassword);
        open();
        settle();
        enterAccount(kMobile, kPassword);
        dialAndWait();
        // The list is pushed only after logging on, so it opens logged on with row 0 as the
        // current account.
        ASSERT_TRUE(VelantraWifi::shareWifiManager().connected());
        list = std::make_shared<EditAccountViewController>();
        navigation_->pushViewController(list, false);
        settle();
        ASSERT_EQ(list->selectIndexRow(), 0);
    }
    // The logoffs and logins the gateway heard, oldest first; a login with its user name field.
    std::vector<std::string> gatewayPaths() const {
        // Logoffs keep just the path. A login keeps its path plus the UserName field up to the
        // next '&', so UserName=abc&Password=x gives "UserName=abc". With no '&', the length is
        // npos - start and substr takes the rest of the body.
        std::vector<std::string> paths;
        for (const auto& request : gateway.server().requests()) {
            if (request.path == lab::HotspotGateway::kLogoffPath) paths.push_back(request.path);
            if (request.path != lab::HotspotGateway::kLoginPath) continue;
            const std::size_t start = request.body.find("UserName=");
            const std::string field =
                start == std::string::npos ? std::string() : request.body.substr(start, request.body.find('&', start) - start);
            paths.push_back(request.path + " " + field);
        }
        return paths;
    }
    // Empty unless the HUD exists and is still in a view, so a HUD that was removed reads as gone
    // even if the screen still holds it.
    std::string overlay() const {
        return list->progressHud() && list->progressHud()->superview() ? list->progressHud()->labelText() : std::string();
    }

    std::shared_ptr<EditAccountViewController> list;
};

// Logged on, a switch first logs off under the old current account; only a tick after the logoff
// makes the new account current and starts the login.
TEST_F(AccountSwitchTest, TheSwitchLogsOffMakesTheAccountCurrentAndLogsOnWithIt) {
    loggedOnWithList();
    driver.selectRow(1);
    EXPECT_EQ(overlay(), "正在切换帐号...");
    EXPECT_EQ(currentName(), kMobile);
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().connected(); }));
    EXPECT_EQ(currentName(), kMobile);

    tick();  // the first tick sees the logoff and switches
    EXPECT_EQ(currentName(), kTimeCard);
    EXPECT_EQ(list->selectIndexRow(), 1);
    tick();  // the login count shows 45 before the login starts
    EXPECT_EQ(overlay(), "正在切换帐号(45)...");
    tick();  // 2.0 seconds after the switch the login starts
    ASSERT_TRUE(spinUntil([] { return VelantraWifi::shareWifiManager().connected(); }));
    tick();
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "您已成功连接网络!");
    // countnum is back to -1 after the switch, as it is after the failed one below.
    EXPECT_EQ(list->countnum(), -1);

    // The second-to-last gateway request is the logoff, and the last is a login carrying the
    // card's name.
    const std::vector<std::string> paths = gatewayPaths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_EQ(paths[paths.size() - 2], lab::HotspotGateway::kLogoffPath);
    EXPECT_NE(paths.back().find("CH123456789"), std::string::npos) << paths.back();
}

// Off the hotspot, 45 ticks keep the overlay up without a toast; the 46th ends the switch with a
// failure toast and the old account still current.
TEST_F(AccountSwitchTest, ALogoffThatLeavesTheHotspotEndsAfterTheFortySixthTickWithTheOldAccount) {
    loggedOnWithList();
    driver.selectRow(1);
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().connected(); }));
    setSSID("Elsewhere");
    tick(45);
    EXPECT_EQ(overlay(), "正在切换帐号...");
    EXPECT_EQ(toast(), "");
    tick();
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "帐号切换失败!");
    EXPECT_EQ(currentName(), kMobile);
    EXPECT_EQ(list->countnum(), -1);
}

// Logged on, deleting the current row asks first: cancel keeps both rows and the connection, while
// confirm clears the current account, removes the row and logs off.
TEST_F(AccountSwitchTest, DeletingTheCurrentAccountWhileLoggedOnAsksThenLogsOff) {
    loggedOnWithList();
    driver.deleteRow(0);
    EXPECT_EQ(alertText(), "提示|当前帐号正在使用中，您确定要退出并删除此账号？|取消|确定");
    driver.pressAlertButton("取消");
    EXPECT_EQ(list->mulArray().size(), 2u);
    EXPECT_TRUE(VelantraWifi::shareWifiManager().connected());

    driver.deleteRow(0);
    driver.pressAlertButton("确定");
    EXPECT_EQ(currentName(), "");
    EXPECT_EQ(namesIn(list->mulArray()), std::vector<std::string>{kTimeCard});
    EXPECT_EQ(overlay(), "正在断开网络...");
    ASSERT_TRUE(spinUntil([] { return !VelantraWifi::shareWifiManager().connected(); }));
    tick();
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(toast(), "您已成功断开网络!");
}

}  // namespace
}  // namespace screen_test
