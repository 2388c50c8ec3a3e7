#include "Bundle.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using fnd::Bundle;

class BundleTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-bundle-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/html");
        std::ofstream(root_ + "/pmap.xml") << "<map/>";
        std::ofstream(root_ + "/README") << "plain";
        std::ofstream(root_ + "/html/help.html") << "<p/>";
        std::ofstream(root_ + "/Info.plist")
            << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
               R"(<key>CFBundleIdentifier</key><string>test.bundle</string>)"
               R"(<key>CFBundleVersion</key><integer>5</integer></dict></plist>)";
    }
    void TearDown() override {
        ::unsetenv("TIVOROWIFI_BUNDLE");
        Bundle::setMainPath("");
        fs::remove_all(root_);
    }
    std::string root_;
};

TEST_F(BundleTest, DefaultsToTheBuildBundle) {
    if (::getenv("TIVOROWIFI_BUNDLE") != nullptr) {
        GTEST_SKIP() << "TIVOROWIFI_BUNDLE is set";
    }
    EXPECT_EQ(Bundle::main().path(), TIVORO_BUNDLE_DIR);
    EXPECT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "com.tivoro.skarventwifi");
    EXPECT_TRUE(Bundle::main().pathForResource("deployment", "json"));
}

TEST_F(BundleTest, FindsResourcesByNameAndType) {
    Bundle::setMainPath(root_);
    const Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.path(), root_);
    EXPECT_EQ(bundle.pathForResource("pmap", "xml"), root_ + "/pmap.xml");
    EXPECT_EQ(bundle.pathForResource("README", ""), root_ + "/README");
    EXPECT_EQ(bundle.pathForResource("html/help", "html"), root_ + "/html/help.html");
    EXPECT_FALSE(bundle.pathForResource("pmap", "plist"));
    EXPECT_FALSE(bundle.pathForResource("html", "")) << "a folder is not a resource";
    EXPECT_FALSE(bundle.pathForResource("absent", "xml"));
}

TEST_F(BundleTest, ReadsInfoStrings) {
    Bundle::setMainPath(root_);
    EXPECT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "test.bundle");
    EXPECT_EQ(Bundle::main().infoString("CFBundleVersion"), "") << "not a string";
    EXPECT_EQ(Bundle::main().infoString("CFBundleName"), "");
}

TEST_F(BundleTest, InfoIsReadOncePerBundleLocation) {
    Bundle::setMainPath(root_);
    ASSERT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "test.bundle");
    fs::remove(root_ + "/Info.plist");
    EXPECT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "test.bundle") << "read again";

    fs::create_directories(root_ + "/bare");
    Bundle::setMainPath(root_ + "/bare");
    EXPECT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "") << "the old location's info kept";
    std::ofstream(root_ + "/bare/Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
           R"(<key>CFBundleIdentifier</key><string>late.bundle</string></dict></plist>)";
    EXPECT_EQ(Bundle::main().infoString("CFBundleIdentifier"), "late.bundle") << "a missing file is tried again";
}

TEST_F(BundleTest, EnvironmentOverridesTheGivenPath) {
    fs::create_directories(root_ + "/other");
    ::setenv("TIVOROWIFI_BUNDLE", (root_ + "/other").c_str(), 1);
    Bundle::setMainPath(root_);
    EXPECT_EQ(Bundle::main().path(), root_ + "/other");
}

}  // namespace
