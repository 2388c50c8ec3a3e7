/*
 * Checks how the account store keeps and reads three files: the current account, the list of saved
 * accounts, and the points-login record. Each test starts from the AccountStoreTest fixture, which
 * clears the static caches, loads the deployment settings and counts "accountConfig" notifications
 * in posted. Tests then save and read through AccountConfigUtil and LoginAccountUtil, and check
 * the archived values, raw bytes, file modes and inodes left on disk. Test-support guards make
 * writes fail, use up file descriptors or put FIFOs in place of files so the failure paths can be
 * seen. Alerts are read only after serveReady. Parameterized suites cover list insertion, edits,
 * realm names and weak passwords.
 */
#include "AccountConfigUtil.h"
#include "InstanceObject.h"
#include "LoginAccountUtil.h"
#include "ProvinceMapper.h"

#include "AlertMessages.h"
#include "DataTestHome.h"
#include "DescriptorsUsedUp.h"
#include "FlushWatch.h"
#include "HostileLists.h"
#include "KillAtStoreWrite.h"
#include "LogFile.h"
#include "LoopSpin.h"
#include "NamedPipes.h"
#include "NotWrittenAnnouncements.h"

#include "Application.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using core_test::DataTestHome;
using test_support::alertMessages;

// Builds a dictionary record holding CFG_UserName and CFG_Password. With gift set it also gets
// BOOL_Unmodifi = true, which listedNames shows as a trailing "*" and which the list rules never
// replace.
fnd::Value account(const std::string& name, const std::string& password, bool gift = false) {
    fnd::Value record = fnd::Value::dictionary({{"CFG_UserName", name}, {"CFG_Password", password}});
    if (gift) record.set("BOOL_Unmodifi", true);
    return record;
}

// A fresh container, the deployment's realms, and no cached account, table or bound phone.
class AccountStoreTest : public ::testing::Test {
protected:
    // The order matters. The run loop and application come first, then the deployment settings
    // from the source tree. Every static cache is dropped after that so no account, province table
    // or bound phone from an earlier test is seen. Without these resets GetConfig could keep
    // returning a record cached earlier, because the cache follows the file only through
    // updateConfigDic.
    void SetUp() override {
        fnd::RunLoop::main();
        ui::Application::sharedApplication().reset();
        fnd::Settings::load(std::string(TIVORO_SOURCE_DIR) + "/resources/deployment.json");
        ProvinceMapper::FreeInstance();
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        InstanceObject::setBindPhoneString(std::nullopt);
        // Each "accountConfig" post adds one to posted. Tests expect exactly 1 when a save makes
        // the first account current, and 0 when a current account already exists.
        fnd::NotificationCenter::defaultCenter().addObserver(this, "accountConfig", nullptr,
                                                             [this](const fnd::Notification&) { ++posted; });
    }
    // serveReady runs first so alerts still queued are served before the application is reset. The
    // observer is removed before the fixture goes away, because its lambda captures this.
    void TearDown() override {
        test_support::serveReady();
        ui::Application::sharedApplication().reset();
        fnd::NotificationCenter::defaultCenter().removeObserver(this);
        AccountConfigUtil::resetCache();
        LoginAccountUtil::resetCache();
        ProvinceMapper::FreeInstance();
        InstanceObject::setBindPhoneString(std::nullopt);
    }

    // Reads the list file straight through KeyedArchive, so neither AccountConfigUtil's cache nor
    // its filtering is involved. A missing file gives a null Value, which lists no names, as the
    // "the list fails" case expects.
    static fnd::Value storedList() {
        return fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetMutipleAccountFileName())
            .value_or(fnd::Value());
    }
    // Gives one name per entry, in file order, with "*" added for gift entries. For example, {a, b
    // as a gift} gives {"a", "b*"}.
    static std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        const fnd::Value list = storedList();
        for (const fnd::Value& entry : list.arrayItems()) {
            names.push_back(entry["CFG_UserName"].string() + (entry.contains("BOOL_Unmodifi") ? "*" : ""));
        }
        return names;
    }
    // Runs `save` on a home without accounts while each write of the file named `failing` fails.
    static void onNoAccountsWhileWritesFail(const std::string& failing, const std::function<void()>& save) {
        // Both files are removed and the cache reset so the save finds no accounts. The saved
        // account then tries to become current, which is what writes Config.data.
        std::filesystem::remove(AccountConfigUtil::GetDataFileName());
        std::filesystem::remove(AccountConfigUtil::GetMutipleAccountFileName());
        AccountConfigUtil::resetCache();
        // The filename compared is taken from what storeWritten returns for the flushed path. Only
        // file-data flushes of that name get EIO. An empty failing name matches nothing, so
        // nothing fails. The watch lives only until this function returns, so later reads and
        // writes are not affected.
        const test_support::FlushWatch failingWrites({}, [&](fnd::DiskFlush::Kind kind, const std::string& path) {
            const std::string name = std::filesystem::path(test_support::storeWritten(path)).filename().string();
            return kind == fnd::DiskFlush::Kind::FileData && name == failing ? EIO : 0;
        });
        save();
    }
    // Raw bytes let a test prove a refused change left a file exactly as it was, without going
    // through the archive reader.
    static std::optional<std::string> fileBytes(const std::string& path) {
        return fnd::FileManager::readFile(path);
    }

    // Per-test home. Tests also use it to place the log files.
    DataTestHome home;
    // Number of "accountConfig" notifications seen since SetUp.
    int posted = 0;
};

// With no current account, a save at row -1 both lists the account and makes it current.
// Config.data then archives exactly the record GetConfig returns.
TEST_F(AccountStoreTest, FirstAccountBecomesCurrentAndIsAnnounced) {
    EXPECT_EQ(AccountConfigUtil::GetConfig(), std::nullopt);
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("13301234567", "s3cret9"), -1));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(listedNames(), std::vector<std::string>{"13301234567"});
    std::optional<fnd::Value> current = AccountConfigUtil::GetConfig();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*current), "13301234567");
    EXPECT_EQ(AccountConfigUtil::GetPasswordFromConfig(*current), "s3cret9");
    EXPECT_EQ(fnd::KeyedArchive::unarchiveObjectWithFile(AccountConfigUtil::GetDataFileName()), *current);
}

// A save tells what it kept: the account is listed even when the current account it was to become
// could not be written (the list's own write failing is another matter: nothing is listed).
TEST_F(AccountStoreTest, ASaveTellsAListedAccountFromACurrentOneNotWritten) {
    // The three cases trace the Listing result. If Config.data fails, the result is
    // listedNotCurrent and the account is still in the list. If MultipleAccount.data fails, the
    // result is notListed and the list is empty. If nothing fails, the result is listed.
    const struct {
        const char* name;
        const char* failing;
        AccountConfigUtil::Listing listing;
        std::vector<std::string> listed;
    } cases[] = {
        {"the current account fails", "Config.data", AccountConfigUtil::Listing::listedNotCurrent, {"13301234567"}},
        {"the list fails", "MultipleAccount.data", AccountConfigUtil::Listing::notListed, {}},
        {"nothing fails", "", AccountConfigUtil::Listing::listed, {"13301234567"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no accounts, so the save attempts both writes, and only the named
        // one fails.
        onNoAccountsWhileWritesFail(c.failing, [&] {
            EXPECT_EQ(AccountConfigUtil::listAccount(account("13301234567", "s3cret9"), -1), c.listing);
        });
        EXPECT_EQ(listedNames(), c.listed);
    }
}

// A caller to whom a listed account is stored hears whether the list holds it, and the log tells
// only what was not kept: a current account not written, never a list that holds the account.
TEST_F(AccountStoreTest, AStoredAccountIsOneTheListHoldsAndOnlyACurrentOneNotWrittenIsLogged) {
    // The expected log line is the caller's text passed to storeAccount ("test: the account"),
    // followed by the not-current wording.
    const std::string notCurrent = "test: the account is listed but could not be made the current account";
    const struct {
        const char* name;
        const char* failing;
        bool stored;
        bool loggedNotCurrent;
    } cases[] = {
        {"the current account fails", "Config.data", true, true},
        {"the list fails", "MultipleAccount.data", false, false},
        {"nothing fails", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate log per case, named after the case, so a line written in one case cannot
        // satisfy the check in the next.
        const test_support::LogFile log(home.documents(std::string("log-") + c.name));
        ASSERT_TRUE(log.writes());
        onNoAccountsWhileWritesFail(c.failing, [&] {
            // storeAccount reports true whenever the list holds the account, even if making it
            // current failed. That failure only shows in the log.
            EXPECT_EQ(AccountConfigUtil::storeAccount(account("13301234567", "s3cret9"), -1, "test: the account"), c.stored);
        });
        EXPECT_EQ(log.text().find(notCurrent) != std::string::npos, c.loggedNotCurrent) << log.text();
    }
}

// Only the first save makes an account current, so posted stays at 1 and Config.data keeps its
// bytes. Row -1 appends "second" after "first". Row 0 puts "third" at the front, giving {"third",
// "first", "second"}.
TEST_F(AccountStoreTest, LaterAccountsLeaveTheCurrentOneAlone) {
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("first", "pw1pw1"), -1));
    const std::optional<std::string> configBefore = fileBytes(AccountConfigUtil::GetDataFileName());
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("second", "pw2pw2"), -1));
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("third", "pw3pw3"), 0));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(fileBytes(AccountConfigUtil::GetDataFileName()), configBefore);
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"third", "first", "second"}));
}

TEST_F(AccountStoreTest, AnEmptyCurrentAccountCountsAsNone) {
    // An empty dictionary archived as the current account.
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary(), AccountConfigUtil::GetDataFileName()));
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("13301234567", "s3cret9"), -1));
    // The empty record counted as no account, so this save made "13301234567" current and posted.
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "13301234567");
}

// One list rule: the entries stored before, the record saved at row, and the names expected after
// ("*" marks gift entries).
struct ListCase {
    const char* description;
    std::vector<fnd::Value> before;
    fnd::Value saved;
    long row;
    std::vector<std::string> after;  // names, "*" marking gift accounts
};

// Lets gtest print the case description instead of the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.description; }

class AccountListRules : public AccountStoreTest, public ::testing::WithParamInterface<ListCase> {};

// A current account is written first, so no save here becomes current, and posted must stay 0.
TEST_P(AccountListRules, ReplaceOrInsert) {
    const ListCase& c = GetParam();
    fnd::Value list = fnd::Value::array();
    for (const fnd::Value& entry : c.before) list.append(entry);
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(list, AccountConfigUtil::GetMutipleAccountFileName()));
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(account("current", "cur123"), AccountConfigUtil::GetDataFileName()));

    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(c.saved, c.row));
    EXPECT_EQ(listedNames(), c.after);
    EXPECT_EQ(posted, 0);
    // Whatever replaced or was added carries the saved password.
    const fnd::Value stored = storedList();
    for (const fnd::Value& entry : stored.arrayItems()) {
        // Returns on the first entry equal to the saved record, password included. Reaching
        // ADD_FAILURE means nothing equal was stored.
        if (entry == c.saved) return;
    }
    ADD_FAILURE() << "the saved record is not in the list";
}

// Traces of the cases. Row 1 with {a, b as a gift} puts the new b at index 1, giving {a, b, b*}.
// Rows 1 and 7 with a one-entry list both append. An existing non-gift name is replaced in place
// whatever the row. "ch…" and "CH…" are treated as different names.
INSTANTIATE_TEST_SUITE_P(
    Rules, AccountListRules,
    ::testing::Values(
        ListCase{"same name replaced in place", {account("a", "1"), account("b", "2"), account("c", "3")},
                 account("b", "new-password"), -1, {"a", "b", "c"}},
        ListCase{"same name replaced even when a row is given", {account("a", "1"), account("b", "2")},
                 account("b", "new-password"), 0, {"a", "b"}},
        ListCase{"only the first non-gift entry of the name is replaced",
                 {account("b", "1", true), account("b", "2"), account("b", "3")}, account("b", "new"), -1,
                 {"b*", "b", "b"}},
        ListCase{"a listed gift account is never replaced: appended", {account("a", "1"), account("b", "2", true)},
                 account("b", "new"), -1, {"a", "b*", "b"}},
        ListCase{"a listed gift account is never replaced: inserted at the row",
                 {account("a", "1"), account("b", "2", true)}, account("b", "new"), 1, {"a", "b", "b*"}},
        ListCase{"a saved gift account replaces nothing", {account("a", "1"), account("b", "2")},
                 account("a", "gift", true), -1, {"a", "b", "a*"}},
        ListCase{"a new name is inserted at the row", {account("a", "1"), account("b", "2")}, account("c", "3"), 1,
                 {"a", "c", "b"}},
        ListCase{"a row equal to the count appends", {account("a", "1")}, account("c", "3"), 1, {"a", "c"}},
        ListCase{"a row past the end appends", {account("a", "1")}, account("c", "3"), 7, {"a", "c"}},
        ListCase{"names compare exactly", {account("ch123456789", "1")}, account("CH123456789", "2"), -1,
                 {"ch123456789", "CH123456789"}}));

// One edit: the entries stored before, the row being edited, the edited record, and the names
// expected after.
struct EditCase {
    const char* description;
    std::vector<fnd::Value> before;
    long row;
    fnd::Value edited;
    std::vector<std::string> after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.description; }

class EditedAccountRules : public AccountStoreTest, public ::testing::WithParamInterface<EditCase> {};

// An edited account takes the place of its entry, or replaces another entry of its new name.
TEST_P(EditedAccountRules, TheEditedEntryIsReplaced) {
    const EditCase& c = GetParam();
    // The starting list is stored through SaveAccountList, so it is written the way the program
    // writes it.
    ASSERT_TRUE(AccountConfigUtil::SaveAccountList(fnd::Value::Array(c.before)));
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(account("current", "cur123"), AccountConfigUtil::GetDataFileName()));
    // Worked case: editing row 0 of {a, b, c} to the name "c" replaces the c entry and drops row
    // 0, giving {b, c}. Row 4 of a one-entry list just appends x.
    ASSERT_TRUE(AccountConfigUtil::SaveEditedAccount(c.edited, c.row));
    EXPECT_EQ(listedNames(), c.after);
    EXPECT_EQ(posted, 0);
    const fnd::Value::Array stored = storedList().arrayItems();
    EXPECT_NE(std::find(stored.begin(), stored.end(), c.edited), stored.end());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EditedAccountRules,
    ::testing::Values(
        EditCase{"a new password keeps the row", {account("a", "1"), account("b", "2"), account("c", "3")}, 1,
                 account("b", "new-password"), {"a", "b", "c"}},
        EditCase{"a new name keeps the row", {account("a", "1"), account("b", "2"), account("c", "3")}, 1,
                 account("x", "2"), {"a", "x", "c"}},
        EditCase{"the name of another entry replaces that one, the row edited goes",
                 {account("a", "1"), account("b", "2"), account("c", "3")}, 0, account("c", "new"), {"b", "c"}},
        EditCase{"a row past the end leaves nothing out", {account("a", "1")}, 4, account("x", "2"), {"a", "x"}}));

// A store whose file could not be read for now reads it again before each change it writes: while
// it still cannot be read the change is refused, the file left as it is, and that is announced
// for the person to hear of; once it can be, the change is laid over what the file holds.
TEST_F(AccountStoreTest, AChangeToAFileThatCannotBeReadForNowWaitsUntilItCanBe) {
    // Each case names a file, its starting contents, a read, a change, and the contents expected
    // once the change can be laid over the file.
    const struct {
        const char* name;
        std::string path;
        fnd::Value stored;
        std::function<bool()> read;
        std::function<bool()> change;
        fnd::Value changed;
    } cases[] = {
        {"the account list", AccountConfigUtil::GetMutipleAccountFileName(),
         fnd::Value::array({account("a", "1"), account("b", "2")}),
         [] { return AccountConfigUtil::GetAccountList().has_value(); },
         [] { return AccountConfigUtil::SaveAccountMutiplePlist(account("c", "3"), -1); },
         fnd::Value::array({account("a", "1"), account("b", "2"), account("c", "3")})},
        {"the points login", LoginAccountUtil::GetLoginFileName(),
         fnd::Value::dictionary({{"bindphone", "13301234567"}, {"nickname", "x"}}),
         [] { return LoginAccountUtil::GetLoginConfig().has_value(); },
         [] { return LoginAccountUtil::saveBindPhone("13301234568"); },
         fnd::Value::dictionary({{"bindphone", "13301234568"}, {"nickname", "x"}})},
    };
    // A current account is archived and loaded into the cache first, so the list change appends
    // without making anything current.
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(account("current", "cur123"), AccountConfigUtil::GetDataFileName()));
    ASSERT_TRUE(AccountConfigUtil::GetConfig());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(c.stored, c.path));
        const std::optional<std::string> bytes = fileBytes(c.path);
        test_support::NotWrittenAnnouncements notWritten;
        {
            // While the guard is in scope no descriptor is left, so this first read fails. The
            // cache therefore holds no readable copy of the file.
            const test_support::DescriptorsUsedUp noneLeft;
            EXPECT_FALSE(c.read());
        }
        // Each refused change leaves the bytes untouched and adds one not-written announcement for
        // the path: after attempt n there are n entries, all c.path.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            {
                const test_support::DescriptorsUsedUp noneLeft;
                EXPECT_FALSE(c.change());
            }
            EXPECT_EQ(fileBytes(c.path), bytes);
            EXPECT_EQ(notWritten.seen(), std::vector<std::string>(attempt, c.path));
        }
        // With descriptors back, the change succeeds on top of what the file holds. The list gains
        // c after a and b, and the login keeps its nickname with the new bindphone.
        EXPECT_TRUE(c.change());
        EXPECT_EQ(fnd::KeyedArchive::unarchiveObjectWithFile(c.path), c.changed);
        // A change that succeeds adds no announcement, so the count stays at the two refusals.
        EXPECT_EQ(notWritten.seen().size(), 2u);
        LoginAccountUtil::resetCache();
    }
}

// A list that cannot be read is set aside, never replaced: the save starts a new list, the old
// file keeps its bytes beside it, and the person is told where it went.
TEST_F(AccountStoreTest, AnUnreadableListIsSetAsideAndANewOneStarted) {
    // The four cases cover damaged bytes, a dictionary where a list belongs, a very deep list, and
    // a very large list of shared texts. None of them may be read as a list.
    const std::string path = AccountConfigUtil::GetMutipleAccountFileName();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"damaged", "garbage"},
        {"a dictionary instead of a list", *fnd::KeyedArchive::archivedData(account("x", "y"))},
        {"a binary list 90,000 levels deep", test_support::hostile::nestedBinaryList(90'000)},
        {"3 MB: a 64-byte text in 3 million places", test_support::hostile::sharedTextList(3'000'000, 64)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fnd::FileManager::writeAtomically(path, c.bytes));
        // Row 3 in the new, empty list appends, so the list holds only "a".
        ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("a", "pw"), 3));
        EXPECT_EQ(listedNames(), std::vector<std::string>{"a"});
        // The old bytes must survive unchanged under the .unreadable name.
        EXPECT_TRUE(fileBytes(path + ".unreadable") == c.bytes);
        test_support::serveReady();
        EXPECT_EQ(alertMessages(),
                  std::vector<std::string>{"帐号列表无法读取，原文件 MultipleAccount.data 已另存为 MultipleAccount.data.unreadable"});
        // Clears the alert just checked so the next alert check sees only new alerts.
        ui::Application::sharedApplication().reset();

        // Read by the list screens: the same.
        ASSERT_TRUE(fnd::FileManager::writeAtomically(path, c.bytes));
        // A read by the list screens sets the file aside too. Because .unreadable is already
        // taken, the copy goes to .unreadable-2, and no list file is left.
        EXPECT_EQ(AccountConfigUtil::GetAccountList(), std::nullopt);
        EXPECT_TRUE(fileBytes(path + ".unreadable-2") == c.bytes);
        EXPECT_FALSE(fnd::FileManager::exists(path));
        // Both copies are removed so the next case finds the set-aside names free.
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable"));
        ASSERT_TRUE(fnd::FileManager::remove(path + ".unreadable-2"));
        test_support::serveReady();
        ui::Application::sharedApplication().reset();
    }
}

// The list keeps account records only: an entry of another kind, or a record without a text user
// name or with a password or home area of another type, shows as no (blank) row and cannot be made
// the current account, and rows count among the records.
TEST_F(AccountStoreTest, EntriesOfTheListThatAreNoRecordsAreLeftOut) {
    // withCity has a text CFG_City and an integer CFG_LEFTTIME and still counts as a record. The
    // entry with an integer CFG_City does not.
    const std::string path = AccountConfigUtil::GetMutipleAccountFileName();
    fnd::Value withCity = account("b", "pw-b");
    withCity.set("CFG_City", "440000");
    withCity.set("CFG_LEFTTIME", 3600);
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(
        fnd::Value::array({account("a", "pw-a"), "a stray text", 7, fnd::Value::array({"x"}),
                           fnd::Value::dictionary({{"CFG_UserName", 13301234567}, {"CFG_Password", "pw"}}),
                           fnd::Value::dictionary({{"CFG_Password", "pw"}}),
                           fnd::Value::dictionary({{"CFG_UserName", "d"}, {"CFG_Password", 123456}}),
                           fnd::Value::dictionary({{"CFG_UserName", "e"}, {"CFG_Password", "pw"}, {"CFG_City", 440000}}),
                           withCity}),
        path));
    // Only "a" and withCity survive. Dropped are the text, the number and the array, a numeric
    // user name, a missing user name, a numeric password and a numeric home area.
    EXPECT_EQ(AccountConfigUtil::GetAccountList(), (fnd::Value::Array{account("a", "pw-a"), withCity}));

    // Row 1 counts among the records left, so c lands after a and before b. The dropped entries
    // are not written back.
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("c", "pw-c"), 1));
    EXPECT_EQ(listedNames(), (std::vector<std::string>{"a", "c", "b"}));
    // A list with some bad entries is not an unreadable list, so nothing is set aside and no alert
    // is shown.
    EXPECT_FALSE(fnd::FileManager::exists(path + ".unreadable"));
    test_support::serveReady();
    EXPECT_TRUE(alertMessages().empty());
}

TEST_F(AccountStoreTest, OnlyARecordIsSavedAsAnAccount) {
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("a", "pw-a"), -1));
    const std::optional<std::string> config = fileBytes(AccountConfigUtil::GetDataFileName());
    const std::optional<std::string> list = fileBytes(AccountConfigUtil::GetMutipleAccountFileName());
    // A text, a null Value and an array are each refused by both saves. Both files keep their
    // bytes, and the current account stays "a".
    for (const fnd::Value& foreign : {fnd::Value("a stray text"), fnd::Value(), fnd::Value::array({account("b", "pw")})}) {
        SCOPED_TRACE(foreign.description());
        EXPECT_FALSE(AccountConfigUtil::SaveCurrentAccount(foreign));
        EXPECT_FALSE(AccountConfigUtil::SaveAccountMutiplePlist(foreign, -1));
        EXPECT_EQ(fileBytes(AccountConfigUtil::GetDataFileName()), config);
        EXPECT_EQ(fileBytes(AccountConfigUtil::GetMutipleAccountFileName()), list);
        EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "a");
    }
    // An empty record still means no current account.
    EXPECT_TRUE(AccountConfigUtil::SaveCurrentAccount(fnd::Value::dictionary()));
    EXPECT_EQ(AccountConfigUtil::GetConfig(), fnd::Value::dictionary());
}

// The current account's file is replaced (a new file renamed over it) only when it holds another
// record.
TEST_F(AccountStoreTest, TheCurrentAccountIsWrittenOnlyWhenItChanges) {
    // Returns inode 0 when stat fails. The ASSERT_NE after the first save rules that case out.
    const auto inode = [] {
        struct stat status {};
        return ::stat(AccountConfigUtil::GetDataFileName().c_str(), &status) == 0 ? status.st_ino : ino_t{0};
    };
    ASSERT_TRUE(AccountConfigUtil::SaveCurrentAccount(account("a", "pw-a")));
    const ino_t first = inode();
    ASSERT_NE(first, ino_t{0});
    // Saving an equal record keeps the inode, so the file was not rewritten. A changed password
    // gives a new inode, meaning the file was replaced by a rename.
    EXPECT_TRUE(AccountConfigUtil::SaveCurrentAccount(account("a", "pw-a")));
    EXPECT_EQ(inode(), first);
    EXPECT_TRUE(AccountConfigUtil::SaveCurrentAccount(account("a", "pw-b")));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(AccountConfigUtil::GetPasswordFromConfig(*AccountConfigUtil::GetConfig()), "pw-b");
}

// The reader takes whatever the program writes: a list of 40,000 accounts with their cached figures
// reads back whole (the list is well past the tens of thousands where a fixed expansion cap refused
// it; a larger one only takes the writer longer).
TEST_F(AccountStoreTest, AListOfFortyThousandAccountsReadsBack) {
    // 40,000 records, each with five extra fields, make a list large enough to test the reader.
    constexpr int kAccounts = 40'000;
    fnd::Value::Array list;
    list.reserve(kAccounts);
    for (int i = 0; i < kAccounts; ++i) {
        // User names are "1330" plus 1000000+i. For example, i = 0 gives "13301000000", and i =
        // 39999 gives "13301039999".
        fnd::Value record = account("1330" + std::to_string(1000000 + i), "pw" + std::to_string(i));
        record.set("CFG_City", std::to_string(i % 31));
        record.set("CFG_LEFTTIME", 3600 + i % 7);
        record.set("CFG_lefttime_date", 1700000000.0 + i);
        record.set("CFG_EXPIRETIME", 1735660800);
        record.set("CFG_expiretime_date", 1700000000.0);
        list.push_back(std::move(record));
    }
    ASSERT_TRUE(AccountConfigUtil::SaveAccountList(list));
    const std::optional<fnd::Value::Array> read = AccountConfigUtil::GetAccountList();
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), list.size());
    EXPECT_EQ(read->front(), list.front());
    EXPECT_EQ(read->back(), list.back());
    EXPECT_EQ(*read, list);
    // A list this size must not be taken as unreadable and set aside.
    EXPECT_FALSE(fnd::FileManager::exists(AccountConfigUtil::GetMutipleAccountFileName() + ".unreadable"));
}

TEST_F(AccountStoreTest, AccountFilesAreOwnerOnly) {
    ASSERT_TRUE(AccountConfigUtil::SaveAccountMutiplePlist(account("a", "pw"), -1));
    const auto modeOf = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // Only the permission bits are compared, so file-type bits do not matter.
        return info.st_mode & 0777;
    };
    for (const std::string& path : {AccountConfigUtil::GetDataFileName(), AccountConfigUtil::GetMutipleAccountFileName()})
        EXPECT_EQ(modeOf(path), 0600u) << path;

    // Files found open to others (left so by an older version, or copied in by hand) are narrowed
    // as they are read.
    ASSERT_TRUE(LoginAccountUtil::saveBindPhone("13301234567"));
    const std::string files[] = {AccountConfigUtil::GetDataFileName(), AccountConfigUtil::GetMutipleAccountFileName(),
                                 LoginAccountUtil::GetLoginFileName()};
    // All three files are opened to 0644. The reads that follow (updateConfigDic, GetAccountList,
    // updateLoginConfigDic) must narrow each one back to 0600.
    for (const std::string& path : files) ASSERT_EQ(::chmod(path.c_str(), 0644), 0) << path;
    AccountConfigUtil::updateConfigDic();
    EXPECT_TRUE(AccountConfigUtil::GetAccountList());
    LoginAccountUtil::updateLoginConfigDic();
    for (const std::string& path : files) EXPECT_EQ(modeOf(path), 0600u) << path;
}

// A named pipe in place of an account file is set aside without being waited on, as an unreadable
// file is, and the person is told.
TEST_F(AccountStoreTest, ANamedPipeInPlaceOfAnAccountFileIsSetAsideWithoutWaiting) {
    const struct {
        const char* name;
        // held is the wording that names the file's content in the expected alert. The message is
        // built from held, the file name and the name with .unreadable added.
        const char* held;
        std::string path;
        std::function<bool()> read;
    } cases[] = {
        {"Config.data", "当前帐号", AccountConfigUtil::GetDataFileName(),
         [] { return AccountConfigUtil::GetConfig().has_value(); }},
        {"MultipleAccount.data", "帐号列表", AccountConfigUtil::GetMutipleAccountFileName(),
         [] { return AccountConfigUtil::GetAccountList().has_value(); }},
        {"loginaccount.data", "时长豆帐号绑定的手机号", LoginAccountUtil::GetLoginFileName(),
         [] { return LoginAccountUtil::GetLoginConfig().has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a FIFO at the path. waited reports whether anything blocked opening it.
        test_support::NamedPipes pipes;
        pipes.put(c.path);
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(pipes.waited());
        // The FIFO itself is renamed to .unreadable rather than being read.
        EXPECT_EQ(std::filesystem::status(c.path + ".unreadable").type(), std::filesystem::file_type::fifo);
        test_support::serveReady();
        EXPECT_EQ(alertMessages(), std::vector<std::string>{std::string(c.held) + "无法读取，原文件 " + c.name +
                                                            " 已另存为 " + c.name + ".unreadable"});
        ui::Application::sharedApplication().reset();
    }
}

// The cached current account changes only through updateConfigDic. Rewriting the file leaves "old"
// in the cache, and removing the file keeps the cached "new".
TEST_F(AccountStoreTest, CurrentAccountFollowsTheFileOnlyThroughUpdate) {
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(account("old", "pw-old"), AccountConfigUtil::GetDataFileName()));
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "old");
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(account("new", "pw-new"), AccountConfigUtil::GetDataFileName()));
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "old");
    AccountConfigUtil::updateConfigDic();
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "new");
    ASSERT_TRUE(fnd::FileManager::remove(AccountConfigUtil::GetDataFileName()));
    AccountConfigUtil::updateConfigDic();
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*AccountConfigUtil::GetConfig()), "new");
}

TEST_F(AccountStoreTest, ReadsAnAccountRecordArchivedByThePhone) {
    // Copies a record archived on the phone from the source tree's fixtures.
    ASSERT_TRUE(fnd::FileManager::copy(std::string(TIVORO_SOURCE_DIR) + "/tests/platform/foundation/fixtures/account_record.data",
                                       AccountConfigUtil::GetDataFileName()));
    std::optional<fnd::Value> current = AccountConfigUtil::GetConfig();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(*current), "13800138000");
    EXPECT_EQ(AccountConfigUtil::GetPasswordFromConfig(*current), "pass密码");
    EXPECT_EQ(AccountConfigUtil::GetLocationFromConfig(*current), "440000");
    // A record without BOOL_Unmodifi gives a null Value here.
    EXPECT_TRUE(AccountConfigUtil::getModifiFromConfig(*current).isNull());
    EXPECT_EQ((*current)["CFG_EXPIRETIME"].asInteger(), 1735660800);
}

TEST_F(AccountStoreTest, ForeignOrDamagedCurrentAccountReadsAsNoneAndIsSetAside) {
    const std::string path = AccountConfigUtil::GetDataFileName();
    // An archived array is not a record, so it reads as no account and is set aside as
    // .unreadable.
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::array({"x"}), path));
    EXPECT_EQ(AccountConfigUtil::GetConfig(), std::nullopt);
    // A second bad file cannot take the taken name, so it is set aside as .unreadable-2.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(path, "bplist00"));
    EXPECT_EQ(AccountConfigUtil::GetConfig(), std::nullopt);
    EXPECT_EQ(fnd::KeyedArchive::unarchiveObjectWithFile(path + ".unreadable"), fnd::Value::array({"x"}));
    EXPECT_EQ(fileBytes(path + ".unreadable-2"), "bplist00");
}

TEST_F(AccountStoreTest, AccessorsOnAnEmptyOrOddRecord) {
    // Every accessor on a null Value gives nullopt or null.
    const fnd::Value none;
    EXPECT_EQ(AccountConfigUtil::GetUsernameFromConfig(none), std::nullopt);
    EXPECT_EQ(AccountConfigUtil::GetPasswordFromConfig(none), std::nullopt);
    EXPECT_EQ(AccountConfigUtil::GetLocationFromConfig(none), std::nullopt);
    EXPECT_TRUE(AccountConfigUtil::getModifiFromConfig(none).isNull());
    const fnd::Value gift = account("g", "p", true);
    // getModifiFromConfig returns the stored BOOL_Unmodifi value.
    EXPECT_EQ(AccountConfigUtil::getModifiFromConfig(gift), fnd::Value(true));
}

struct DomainCase {
    fnd::Value record;
    std::optional<std::string> expected;
};

void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.record.description(); }

// A record with the given name, password "pw" and CFG_City set to city.
fnd::Value withCity(const std::string& name, const std::string& city) {
    fnd::Value record = account(name, "pw");
    record.set("CFG_City", city);
    return record;
}

class UsernamePlusDomain : public AccountStoreTest, public ::testing::WithParamInterface<DomainCase> {};

// Only the record decides the result. The realms come from the deployment settings loaded in
// SetUp.
TEST_P(UsernamePlusDomain, QualifiesTheNameWithTheRealm) {
    EXPECT_EQ(AccountConfigUtil::GetUsernamePlusDomain(GetParam().record), GetParam().expected);
}

// An unknown or empty stored home area gives nullopt rather than the automatic mapping. The
// automatic mapping is used only when CFG_City is absent. A record with no user name gives
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Records, UsernamePlusDomain,
    ::testing::Values(
        // home area stored: mobile realm for mobile numbers, fixed-line realm otherwise
        DomainCase{withCity("13301234567", "bj"), "13301234567@cdma.bj.corvanta.example"},
        DomainCase{withCity("13812345678", "sc"), "13812345678@cdma.sc.corvanta.example"},
        DomainCase{withCity("01012345678", "sc"), "01012345678@phs.sc.corvanta.example"},
        DomainCase{withCity("someone", "gd"), "someone@phs.gd.corvanta.example"},
        // a time card takes the time-card realm whatever its home area
        DomainCase{withCity("CH123456789", "bj"), "CH123456789@card.corvanta.example"},
        DomainCase{withCity("13301234567", "xx"), std::nullopt},
        DomainCase{withCity("13301234567", ""), std::nullopt},
        // no home area: the automatic mapping
        DomainCase{account("13301234567", "pw"), "13301234567@cdma.bj.corvanta.example"},
        DomainCase{account("02012345678", "pw"), "02012345678@phs.gd.corvanta.example"},
        DomainCase{account("13812345678", "pw"), "13812345678@cdma.corvanta.example"},
        DomainCase{account("w12345678901", "pw"), "w12345678901@card.corvanta.example"},
        DomainCase{account("someone", "pw"), std::nullopt},
        DomainCase{account("", "pw"), std::nullopt},
        DomainCase{fnd::Value::dictionary({{"CFG_City", "bj"}}), std::nullopt}));

struct WeakCase {
    const char* password;
    const char* account;
    bool weak;
};

void PrintTo(const WeakCase& c, std::ostream* os) { *os << '"' << c.password << "\" for \"" << c.account << '"'; }

// No fixture is used, because isweakPassward reads no file or cache.
class WeakPassword : public ::testing::TestWithParam<WeakCase> {};

TEST_P(WeakPassword, FollowsTheRules) {
    EXPECT_EQ(AccountConfigUtil::isweakPassward(GetParam().password, GetParam().account), GetParam().weak);
}

// Traces: two four-byte emoji are four UTF-16 units, so they are weak, while three are six units
// and are not. "/01234" rises by one from '/' to '0'. "7890123" breaks the run at 9 to 0. "PASS12"
// against "mypass123" is not weak, so the comparison is case-sensitive. A two-byte character and
// an invalid byte do not trigger the three-byte rule.
INSTANTIATE_TEST_SUITE_P(
    Passwords, WeakPassword,
    ::testing::Values(
        // rule 1: missing texts, five or fewer characters (UTF-16 units)
        WeakCase{"", "13301234567", true}, WeakCase{"a1b2c3", "", true}, WeakCase{"a1b2c", "13301234567", true},
        WeakCase{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "13301234567", true},
        // rules 2 and 3: a character of three UTF-8 bytes in the account or the password
        WeakCase{"a1b2c3d4", "账户133", true}, WeakCase{"密码a1b2c3", "13301234567", true},
        // rule 4: equal letters, equal digits, digits rising or falling by one
        WeakCase{"aaaaaa", "13301234567", true}, WeakCase{"ZZZZZZZZ", "13301234567", true},
        WeakCase{"[[[[[[", "13301234567", true}, WeakCase{"111111", "13301234567", true},
        WeakCase{"123456", "13301234567", true}, WeakCase{"3456789", "13301234567", true},
        WeakCase{"987654", "13301234567", true}, WeakCase{"/01234", "13301234567", true},
        // rule 5: a part of the account
        WeakCase{"301234", "13301234567", true}, WeakCase{"pass12", "mypass123", true},
        // not weak
        WeakCase{"abcdef", "13301234567", false}, WeakCase{"ABCDEFG", "13301234567", false},
        WeakCase{"Aaaaaa", "13301234567", false}, WeakCase{"aaaaab", "13301234567", false},
        WeakCase{"123457", "13301234567", false}, WeakCase{"7890123", "13301234567", false},
        WeakCase{"12345a", "13301234567", false}, WeakCase{"a1b2c3", "13301234567", false},
        WeakCase{"PASS12", "mypass123", false},
        WeakCase{"\xC3\xA9" "12345x", "13301234567", false},
        WeakCase{"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "13301234567", false},
        WeakCase{"ab\xFF" "cdef", "13301234567", false}));

TEST_F(AccountStoreTest, PointsLoginRecordSetsTheBoundPhone) {
    // Without a login file there is no config, and an update leaves the bound phone unset.
    EXPECT_EQ(LoginAccountUtil::GetLoginConfig(), std::nullopt);
    LoginAccountUtil::updateLoginConfigDic();
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);

    fnd::Value record = fnd::Value::dictionary({{"bindphone", "18912345678"}});
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(record, LoginAccountUtil::GetLoginFileName()));
    EXPECT_EQ(LoginAccountUtil::GetLoginConfig(), record);
    // Once the file holds bindphone, an update sets the bound phone from it.
    LoginAccountUtil::updateLoginConfigDic();
    EXPECT_EQ(InstanceObject::bindPhoneString(), "18912345678");

    // The cache follows the file only through updateLoginConfigDic, its presence always.
    ASSERT_TRUE(fnd::KeyedArchive::archiveRootObject(fnd::Value::dictionary({{"other", 1}}),
                                                     LoginAccountUtil::GetLoginFileName()));
    // A rewritten file still reads as the cached record. The update that follows clears the phone
    // because the new record has no bindphone.
    EXPECT_EQ(LoginAccountUtil::GetLoginConfig(), record);
    LoginAccountUtil::updateLoginConfigDic();
    EXPECT_EQ(InstanceObject::bindPhoneString(), std::nullopt);
    ASSERT_TRUE(fnd::FileManager::remove(LoginAccountUtil::GetLoginFileName()));
    // Removing the file is seen at once: the config reads nullopt without an update.
    EXPECT_EQ(LoginAccountUtil::GetLoginConfig(), std::nullopt);
    InstanceObject::setBindPhoneString(std::string("13300000000"));
    // With no file, an update leaves a bound phone set elsewhere untouched.
    LoginAccountUtil::updateLoginConfigDic();
    EXPECT_EQ(InstanceObject::bindPhoneString(), "13300000000");
}

}  // namespace
