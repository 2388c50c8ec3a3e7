// The saved roaming session: its file, its six-element format and the failures of reading it.

#include "BRQSession.h"
#include "BRQSessionManager.h"
#include "Bundle.h"
#include "BriscaResultCode.h"
#include "FileManager.h"
#include "Paths.h"
#include "PropertyList.h"
#include "TemporaryHome.h"
#include "Value.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Fills every field, a password and a connected time included, so the round trip can show which
// fields survive saving and which the save drops.
BRQSession sampleSession() {
    BRQSession session;
    session.setSsid("Harbour-WiFi");
    session.setLogoffUrl("http://gw.example/logoff");
    session.setUserAgent("BriscaRoaming/2.3");
    session.setConnectedTime(1700000000);
    session.setUserName("traveller@velantra");
    session.setPassword("secret");
    return session;
}

// Each test runs under a fresh TemporaryHome held in home_, so the session file starts absent and
// no test sees another's file.
class SessionTest : public ::testing::Test {
protected:
    // Asks the manager for the path rather than building it, so the tests follow wherever the file
    // is placed; a nonzero result fails the test but still returns whatever path was set.
    std::string sessionPath() {
        std::string path;
        EXPECT_EQ(BRQSessionManager::getSessionFilePath(&path), 0);
        return path;
    }

    roaming_test::TemporaryHome home_;
};

TEST_F(SessionTest, SavedSessionReadsBackWithoutItsPassword) {
    const BRQSession saved = sampleSession();
    ASSERT_EQ(BRQSessionManager::saveSession(&saved), 0);

    BRQSession read;
    ASSERT_EQ(BRQSessionManager::getSession(&read), 0);
    EXPECT_EQ(read.ssid(), saved.ssid());
    EXPECT_EQ(read.logoffUrl(), saved.logoffUrl());
    EXPECT_EQ(read.userAgent(), saved.userAgent());
    EXPECT_DOUBLE_EQ(read.connectedTime(), saved.connectedTime());
    EXPECT_EQ(read.userName(), saved.userName());
    // The password reads back empty because the file's sixth element is an empty string, checked
    // below, so the saved file carries no password.
    EXPECT_EQ(read.password(), "");

    const std::optional<fnd::Value> file = fnd::PropertyList::readFile(sessionPath());
    ASSERT_TRUE(file.has_value());
    // The file is a six-element array; its fourth element (index 3) is a date, so the connected
    // time is stored as a date rather than a number.
    ASSERT_EQ(file->size(), 6u);
    EXPECT_TRUE(file->at(3).isDate());
    EXPECT_EQ(file->at(5), fnd::Value(""));
    struct stat info {};
    ASSERT_EQ(::stat(sessionPath().c_str(), &info), 0);
    // After masking off the file type, the mode must be exactly 0600: owner read and write,
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionTest, MissingOrMalformedFileIsNoSession) {
    BRQSession read;
    // With no file yet, reading reports NoSavedSession and leaves no file behind.
    EXPECT_EQ(BRQSessionManager::getSession(&read), BriscaResultCode::NoSavedSession);
    EXPECT_FALSE(fnd::FileManager::exists(sessionPath()));

    // Three wrong shapes each give the same NoSavedSession: an array one element short, a
    // dictionary, and bytes that are no property list.
    const fnd::Value fiveElements = fnd::Value::array({"a", "b", "c", fnd::Value::date(1), "e"});
    ASSERT_TRUE(fnd::PropertyList::writeFile(sessionPath(), fiveElements));
    EXPECT_EQ(BRQSessionManager::getSession(&read), BriscaResultCode::NoSavedSession);

    ASSERT_TRUE(fnd::PropertyList::writeFile(sessionPath(), fnd::Value::dictionary({{"ssid", "x"}})));
    EXPECT_EQ(BRQSessionManager::getSession(&read), BriscaResultCode::NoSavedSession);

    ASSERT_TRUE(fnd::FileManager::writeAtomically(sessionPath(), "not a property list"));
    EXPECT_EQ(BRQSessionManager::getSession(&read), BriscaResultCode::NoSavedSession);
    // After the failed reads the target still has no SSID.
    EXPECT_EQ(read.ssid(), "");
}

TEST_F(SessionTest, ClearingRemovesTheFileAndIsFineWithoutOne) {
    // Clearing succeeds even when there is no file, so callers need not check first.
    EXPECT_EQ(BRQSessionManager::clearSession(), 0);
    const BRQSession saved = sampleSession();
    ASSERT_EQ(BRQSessionManager::saveSession(&saved), 0);
    EXPECT_EQ(BRQSessionManager::clearSession(), 0);
    EXPECT_FALSE(fnd::FileManager::exists(sessionPath()));
    // A null session is refused with InvalidParameters.
    EXPECT_EQ(BRQSessionManager::saveSession(nullptr), BriscaResultCode::InvalidParameters);
}

TEST_F(SessionTest, FileLivesInAFolderNamedAfterTheBundle) {
    const std::string bundle = home_.path("bundle");
    ASSERT_TRUE(fnd::FileManager::createDirectories(bundle));
    ASSERT_TRUE(fnd::PropertyList::writeFile(bundle + "/Info.plist", fnd::Value::dictionary({{"CFBundleName", "Roamer"}})));
    // Points the main bundle at a folder whose Info.plist names it "Roamer"; the session folder
    // under Application Support takes that CFBundleName.
    fnd::Bundle::setMainPath(bundle);
    const std::string path = sessionPath();
    // The build's bundle is restored before the comparison, so a failing expectation cannot leave
    // later tests resolving paths through the test bundle.
    fnd::Bundle::setMainPath(TIVORO_BUNDLE_DIR);

    EXPECT_EQ(path, fnd::Paths::applicationSupport() + "/Roamer/roaming_session_file.plist");
}

}  // namespace
