/*
 * These tests load JSON text into the process-wide Settings with loadText or load, then read it
 * back through typed getters that follow dotted keys. overlay merges a file into what is loaded.
 * Failures throw SettingsError naming the key or the file, and a failed load or overlay leaves the
 * settings as they were. Because Settings::shared is common to all tests, each test loads its own
 * text before reading.
 */
#include "Settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using fnd::Settings;
using fnd::SettingsError;

// The sample has one value for each getter type: a nested object, a string array, a mixed array,
// and a whole number that integer() refuses.
constexpr const char* kSample = R"({
  "service": {"host": "127.0.0.1", "port": 8443, "ratio": 0.5, "secure": true,
              "hosts": ["a.example", "b.example"], "limits": {"retries": 3}},
  "name": "lab",
  "big": 18446744073709551615,
  "mixed": ["a", 1]
})";

TEST(SettingsTest, TypedGettersFollowDottedKeys) {
    Settings::loadText(kSample);
    const Settings& settings = Settings::shared();
    EXPECT_EQ(settings.string("service.host"), "127.0.0.1");
    EXPECT_EQ(settings.integer("service.port"), 8443);
    EXPECT_EQ(settings.integer("service.limits.retries"), 3);
    EXPECT_DOUBLE_EQ(settings.real("service.ratio"), 0.5);
    // real() also accepts a stored integer and converts 8443 to 8443.0.
    EXPECT_DOUBLE_EQ(settings.real("service.port"), 8443.0);
    EXPECT_TRUE(settings.boolean("service.secure"));
    EXPECT_EQ(settings.strings("service.hosts"), (std::vector<std::string>{"a.example", "b.example"}));
    // json() gives back the subtree as compact text with no spaces.
    EXPECT_EQ(settings.json("service.limits"), R"({"retries":3})");
    EXPECT_EQ(settings.string("name"), "lab");
    EXPECT_TRUE(settings.has("service.limits"));
    EXPECT_FALSE(settings.has("service.missing"));
    // has() answers false when the path runs through a string, where the getters throw instead.
    EXPECT_FALSE(settings.has("name.deeper"));
    EXPECT_EQ(settings.stringOr("service.absent", "fallback"), "fallback");
    // The fallback is used only when the key is absent; a present value wins.
    EXPECT_EQ(settings.integerOr("service.port", 1), 8443);
    EXPECT_EQ(settings.integerOr("service.absent", 7), 7);
}

// Every failing read names the key it was asked for.
TEST(SettingsTest, MissingKeysAndWrongTypesAreErrorsNamingTheKey) {
    Settings::loadText(kSample);
    const Settings& settings = Settings::shared();
    struct Case {
        const char* key;
        std::function<void()> read;
    };
    // The cases cover both missing keys and wrong types. They include integer() on 0.5, a string
    // array holding a number, and integerOr on a string, which shows the fallback does not cover a
    // wrong type.
    const Case cases[] = {
        {"service.absent", [&] { settings.string("service.absent"); }},
        {"nothing.at.all", [&] { settings.integer("nothing.at.all"); }},
        {"name.deeper", [&] { settings.string("name.deeper"); }},
        {"service.host", [&] { settings.integer("service.host"); }},
        {"service.ratio", [&] { settings.integer("service.ratio"); }},
        {"service.port", [&] { settings.string("service.port"); }},
        {"service.port", [&] { settings.boolean("service.port"); }},
        {"name", [&] { settings.real("name"); }},
        {"mixed", [&] { settings.strings("mixed"); }},
        {"big", [&] { settings.integer("big"); }},
        {"name", [&] { settings.integerOr("name", 1); }},
        {"missing", [&] { settings.json("missing"); }},
    };
    for (const Case& c : cases) {
        try {
            c.read();
            ADD_FAILURE() << "no error for " << c.key;
        } catch (const SettingsError& error) {
            // The key must appear wrapped in double quotes, so a key that only appears inside
            // another word does not pass.
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.key + "\""), std::string::npos)
                << error.what();
        }
    }
}

TEST(SettingsTest, OverlayMergesObjectsAndReplacesOtherValues) {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array rather than a
    // literal.
    char pattern[] = "/tmp/tivoro-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    std::ofstream(folder + "/lab.json") << R"({"service": {"port": 9}, "tls": {"extraCAFile": "/ca.pem"}, "list": [3]})";
    Settings::loadText(R"({"service": {"host": "h", "port": 1}, "engine": {"key": "k"}, "list": [1, 2]})");

    // Objects merge key by key, so service.host "h" stays and service.port changes from 1 to 9.
    // Keys new to the settings, such as tls, are added, and engine is untouched. The array [1, 2]
    // is replaced whole by [3].
    Settings::overlay(folder + "/lab.json");

    EXPECT_EQ(Settings::shared().string("service.host"), "h");
    EXPECT_EQ(Settings::shared().integer("service.port"), 9);
    EXPECT_EQ(Settings::shared().string("engine.key"), "k");
    EXPECT_EQ(Settings::shared().string("tls.extraCAFile"), "/ca.pem");
    EXPECT_EQ(Settings::shared().json("list"), "[3]");
    EXPECT_THROW(Settings::overlay(folder + "/absent.json"), SettingsError);
    // The failed overlay of a missing file left port at 9.
    EXPECT_EQ(Settings::shared().integer("service.port"), 9);
    std::filesystem::remove_all(folder);
}

TEST(SettingsTest, LoadReplacesTheSharedSettingsAndRejectsBadFiles) {
    char pattern[] = "/tmp/tivoro-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string folder = pattern;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder + "/" + name) << text;
        return folder + "/" + name;
    };
    Settings::load(write("good.json", R"({"lab": {"port": 1234}})"));
    EXPECT_EQ(Settings::shared().integer("lab.port"), 1234);
    // load replaces everything rather than merging, so service.host from the earlier text is gone.
    EXPECT_FALSE(Settings::shared().has("service.host"));

    EXPECT_THROW(Settings::load(write("broken.json", R"({"lab": )")), SettingsError);
    // The file parses, but a root that is not an object is refused.
    EXPECT_THROW(Settings::load(write("array.json", "[1, 2]")), SettingsError);
    EXPECT_THROW(Settings::load(folder + "/absent.json"), SettingsError);
    EXPECT_THROW(Settings::loadText("not json"), SettingsError);
    // A failed load keeps what was there.
    EXPECT_EQ(Settings::shared().integer("lab.port"), 1234);
    std::filesystem::remove_all(folder);
}

// A settings text nested `levels` deep: an object whose value is arrays, one in the other.
std::string nestedSettings(std::size_t levels) {
    // With levels = 3 this gives {"deep": [[]], "port": 7}: the object is one level and the two
    // arrays are two more.
    return R"({"deep": )" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + R"(, "port": 7})";
}

// Settings nest a few levels: a file nested past 512 is refused by load and overlay with a message
// naming the file, before anything copies or merges it level by level, and the settings stay as
// they were; 512 levels are read.
TEST(SettingsTest, SettingsNestedPastTheBoundAreRefusedNamingTheFile) {
    char pattern[] = "/tmp/tivoro-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string atTheBound = folder + "/deep-512.json";
    const std::string pastIt = folder + "/deep-513.json";
    std::ofstream(atTheBound) << nestedSettings(512);
    std::ofstream(pastIt) << nestedSettings(513);
    Settings::loadText(R"({"lab": {"port": 1}})");

    // Both entry points are tried. After each one, lab.port must still be 1 and no top-level port
    // may exist, showing nothing was merged or replaced.
    for (const auto& read : {std::function<void()>([&] { Settings::overlay(pastIt); }),
                             std::function<void()>([&] { Settings::load(pastIt); })}) {
        try {
            read();
            ADD_FAILURE() << "settings nested 513 levels deep were read";
        } catch (const SettingsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(pastIt), std::string::npos) << message;
            EXPECT_NE(message.find("nested more than 512 levels deep"), std::string::npos) << message;
        }
        EXPECT_EQ(Settings::shared().integer("lab.port"), 1);
        EXPECT_FALSE(Settings::shared().has("port"));
    }
    // loadText is refused at the same depth. The test checks only that it throws, not the message.
    EXPECT_THROW(Settings::loadText(nestedSettings(513)), SettingsError);

    // At 512 levels the overlay succeeds and merges, so port 7 is added while lab.port keeps its
    // 1.
    Settings::overlay(atTheBound);
    EXPECT_EQ(Settings::shared().integer("port"), 7);
    EXPECT_EQ(Settings::shared().integer("lab.port"), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
