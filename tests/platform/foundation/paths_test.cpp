#include "Paths.h"

#include "FileAccesses.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = ::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PathsTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-paths-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        fnd::Paths::setHome("");
        fs::remove_all(root_);
    }
    std::string root_;
};

TEST_F(PathsTest, FoldersLiveUnderTheRootAndAreCreatedOnFirstUse) {
    fnd::Paths::setHome(root_ + "/container");
    EXPECT_EQ(fnd::Paths::home(), root_ + "/container");
    struct Case {
        std::string path;
        std::string expected;
    };
    for (const Case& c : {Case{fnd::Paths::documents(), "/container/Documents"},
                          Case{fnd::Paths::caches(), "/container/Library/Caches"},
                          Case{fnd::Paths::applicationSupport(), "/container/Library/Application Support"},
                          Case{fnd::Paths::preferences(), "/container/Library/Preferences"}}) {
        EXPECT_EQ(c.path, root_ + c.expected);
        EXPECT_TRUE(fs::is_directory(c.path)) << c.path;
    }
    EXPECT_EQ(fnd::Paths::documentPath("Config.data"), root_ + "/container/Documents/Config.data");
}

TEST_F(PathsTest, TheContainerIsOwnerOnlyAndAStartRemovesStaleTemporaries) {
    // An older version left the container open to all, and a kill cut a write short.
    const std::string container = root_ + "/container";
    fs::create_directories(container + "/Library/Preferences");
    fs::create_directories(container + "/Documents");
    for (const std::string& folder : {container, container + "/Library", container + "/Library/Preferences"})
        fs::permissions(folder, fs::perms(0755));
    const std::string stale = container + "/Documents/.state.plist.tmp-0123456789abcdef";
    const std::string record = container + "/Documents/state.plist";
    std::ofstream(stale) << "password";
    std::ofstream(record) << "kept";

    const mode_t before = ::umask(022);
    fnd::Paths::setHome(container);
    const std::optional<fnd::HomeLock> lock = fnd::Paths::prepareForLaunch();
    ASSERT_TRUE(lock);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(record));
    for (const std::string& folder : {fnd::Paths::home(), fnd::Paths::documents(), fnd::Paths::caches(),
                                      fnd::Paths::applicationSupport(), fnd::Paths::preferences(), container + "/Library"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms(0700)) << folder;
    // Files written by any code from now on, not only through FileManager, are owner-only.
    std::ofstream(fnd::Paths::documentPath("engine.log")) << "line";
    EXPECT_EQ(fs::status(fnd::Paths::documentPath("engine.log")).permissions() & fs::perms::all, fs::perms(0600));
    ::umask(before);
}

// Files are written atomically in Documents and Library's folders and in folders directly inside
// those: a start looks for temporaries there, reading each of those folders once, and nowhere else.
TEST_F(PathsTest, AStartSweepsTheFoldersOfAtomicWritesAndLooksNoDeeper) {
    const std::string container = root_ + "/container";
    const std::string temporary = ".f.tmp-0123456789abcdef";
    const std::vector<std::string> swept = {"Documents",
                                            "Documents/BriscaUpgradeTemp1",
                                            "Library",
                                            "Library/Preferences",
                                            "Library/Caches",
                                            "Library/Caches/ImageCache",
                                            "Library/Application Support",
                                            "Library/Application Support/Skarvent",
                                            "Library/Keychains"};
    const std::vector<std::string> deeper = {"Documents/UpgradePackage/package", "Library/Caches/ImageCache/old"};
    for (const std::string& folder : swept) {
        fs::create_directories(container + "/" + folder);
        std::ofstream(container + "/" + folder + "/" + temporary) << "password";
    }
    for (const std::string& folder : deeper) {
        fs::create_directories(container + "/" + folder);
        std::ofstream(container + "/" + folder + "/" + temporary) << "never written there";
    }
    std::ofstream(container + "/" + temporary) << "nor there";

    fnd::Paths::setHome(container);
    test_support::FileAccesses accesses;
    const std::optional<fnd::HomeLock> lock = fnd::Paths::prepareForLaunch();
    ASSERT_TRUE(lock);

    for (const std::string& folder : swept) EXPECT_FALSE(fs::exists(container + "/" + folder + "/" + temporary)) << folder;
    for (const std::string& folder : deeper) EXPECT_TRUE(fs::exists(container + "/" + folder + "/" + temporary)) << folder;
    std::vector<std::string> expected;
    for (const std::string& folder : swept) expected.push_back(container + "/" + folder);
    expected.push_back(container + "/Documents/UpgradePackage");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(accesses.listed(), expected);
}

// A start on a home another program holds takes nothing from under it: it lists no folder, reads
// no file and removes no temporary, and says why; once that program has gone, the next start
// sweeps.
TEST_F(PathsTest, AStartOnAHomeInUseTouchesNothing) {
    const std::string container = root_ + "/container";
    fs::create_directories(container + "/Documents");
    const std::string written = container + "/Documents/.Config.data.tmp-0123456789abcdef";
    std::ofstream(written) << "the other program's write in flight";
    std::optional<fnd::HomeLock> other = fnd::HomeLock::take(container);
    ASSERT_TRUE(other);

    fnd::Paths::setHome(container);
    std::string error;
    fnd::HomeLock::Failure failure = fnd::HomeLock::Failure::Unusable;
    {
        test_support::FileAccesses accesses;
        EXPECT_FALSE(fnd::Paths::prepareForLaunch(&error, &failure));
        EXPECT_TRUE(accesses.listed().empty());
    }
    EXPECT_EQ(failure, fnd::HomeLock::Failure::InUse);
    EXPECT_NE(error.find("is in use by another program"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(written));

    other.reset();
    const std::optional<fnd::HomeLock> lock = fnd::Paths::prepareForLaunch(&error);
    ASSERT_TRUE(lock) << error;
    EXPECT_FALSE(fs::exists(written));
}

// A home whose own folder is a symbolic link into another home would run on that home's stores and
// sweep away its writes in flight: the start refuses it in one line, before it lists, reads or
// removes anything, and lets go of the home's lock.
TEST_F(PathsTest, AStartRefusesAHomeWhoseOwnFolderIsALink) {
    const std::string other = root_ + "/other";
    const std::vector<std::string> folders = {"Documents", "Library", "Library/Caches", "Library/Application Support",
                                              "Library/Preferences", "Library/Keychains"};
    for (std::size_t at = 0; at < folders.size(); ++at) {
        const std::string& folder = folders[at];
        SCOPED_TRACE(folder);
        const std::string inFlight = other + "/" + folder + "/.Config.data.tmp-0123456789abcdef";
        fs::create_directories(fs::path(inFlight).parent_path());
        std::ofstream(inFlight) << "the other program's write in flight";
        const std::string container = root_ + "/container-" + std::to_string(at);
        fs::create_directories(fs::path(container + "/" + folder).parent_path());
        fs::create_directory_symlink(other + "/" + folder, container + "/" + folder);

        fnd::Paths::setHome(container);
        std::string error;
        fnd::HomeLock::Failure failure = fnd::HomeLock::Failure::InUse;
        {
            test_support::FileAccesses accesses;
            EXPECT_FALSE(fnd::Paths::prepareForLaunch(&error, &failure));
            EXPECT_TRUE(accesses.listed().empty());
        }
        EXPECT_EQ(failure, fnd::HomeLock::Failure::Unusable);
        EXPECT_EQ(error, "cannot use the home: \"" + container + "/" + folder + "\" is a symbolic link");
        EXPECT_TRUE(fs::exists(inFlight));
        EXPECT_TRUE(fnd::HomeLock::take(container)) << "the home's lock is let go";
    }
}

TEST_F(PathsTest, RootComesFromTheEnvironmentUnlessSet) {
    fnd::Paths::setHome("");
    {
        ScopedEnv home("TIVOROWIFI_HOME", root_ + "/home");
        ScopedEnv xdg("XDG_DATA_HOME", root_ + "/xdg");
        EXPECT_EQ(fnd::Paths::home(), root_ + "/home");
    }
    {
        ScopedEnv home("TIVOROWIFI_HOME", std::nullopt);
        ScopedEnv xdg("XDG_DATA_HOME", root_ + "/xdg");
        EXPECT_EQ(fnd::Paths::home(), root_ + "/xdg/tivorowifi");
    }
    {
        ScopedEnv home("TIVOROWIFI_HOME", std::nullopt);
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv user("HOME", root_ + "/user");
        EXPECT_EQ(fnd::Paths::home(), root_ + "/user/.local/share/tivorowifi");
    }
    ScopedEnv home("TIVOROWIFI_HOME", root_ + "/home");
    fnd::Paths::setHome(root_ + "/given");
    EXPECT_EQ(fnd::Paths::home(), root_ + "/given");
}

}  // namespace
