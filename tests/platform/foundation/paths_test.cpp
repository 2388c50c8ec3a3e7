#include "Paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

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
