#include "StoreFile.h"

#include "FileManager.h"
#include "KeyedArchive.h"
#include "Log.h"
#include "PropertyList.h"

#include "DescriptorsUsedUp.h"
#include "NamedPipes.h"
#include "NotWrittenAnnouncements.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fnd {
namespace {

namespace fs = std::filesystem;

class StoreFileTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-store-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_TRUE(Log::setFile(root_ + "/log.txt"));
    }
    void TearDown() override {
        Log::useConsole();
        fs::remove_all(root_);
    }
    std::string logged() const { return FileManager::readFile(root_ + "/log.txt").value_or(""); }

    std::string root_;
};

std::string propertyList(const Value& value) { return PropertyList::serialize(value, PropertyList::Format::Binary).value(); }
std::string archive(const Value& value) { return KeyedArchive::archivedData(value).value(); }

struct Form {
    const char* name;
    StoreFile::Form form;
    std::function<std::string(const Value&)> encode;
};

const Form kForms[] = {
    {"property list", StoreFile::Form::PropertyList, propertyList},
    {"keyed archive", StoreFile::Form::KeyedArchive, archive},
};

// What a store finds at its path, and how it is put there.
struct Found {
    const char* name;
    std::function<void(const std::string& path, const Form& form, test_support::NamedPipes& pipes)> put;
    const char* cause;  // nothing: the file is read
};

const Value kStored = Value::dictionary({{"UserName", "13301234567"}, {"LastDate", 1700000000}});

void write(const std::string& path, const std::string& bytes) { ASSERT_TRUE(FileManager::writeAtomically(path, bytes)); }

const Found kUnreadable[] = {
    {"random bytes", [](const std::string& path, const Form&, auto&) { write(path, "\x93\x07\xfe garbage \x01"); },
     "cannot be read"},
    {"a truncated file",
     [](const std::string& path, const Form& form, auto&) {
         const std::string whole = form.encode(kStored);
         write(path, whole.substr(0, whole.size() / 2));
     },
     "cannot be read"},
    {"an empty file", [](const std::string& path, const Form&, auto&) { write(path, ""); }, "cannot be read"},
    {"another kind of root",
     [](const std::string& path, const Form& form, auto&) { write(path, form.encode(Value::array({"x"}))); },
     "wrong kind of root (array)"},
    {"a named pipe", [](const std::string& path, const Form&, test_support::NamedPipes& pipes) { pipes.put(path); },
     "no regular file (a named pipe)"},
    {"a folder", [](const std::string& path, const Form&, auto&) { fs::create_directory(path); }, "it is a folder"},
};

// Whatever a store finds at its path that it cannot read, in either form, reads as nothing and is
// set aside whole, never waited on; the log names the store, the cause and where it went.
TEST_F(StoreFileTest, WhatCannotBeReadIsSetAsideWholeAndLogged) {
    for (const Form& form : kForms) {
        for (const Found& found : kUnreadable) {
            SCOPED_TRACE(std::string(form.name) + ", " + found.name);
            const std::string path = root_ + "/store";
            test_support::NamedPipes pipes;
            found.put(path, form, pipes);
            const fs::file_type type = fs::symlink_status(path).type();
            const std::optional<std::string> bytes = FileManager::readFile(path);

            const StoreFile::Contents contents = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
            EXPECT_FALSE(contents.root);
            EXPECT_EQ(contents.aside, path + ".unreadable");
            EXPECT_FALSE(contents.kept);
            EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
            EXPECT_EQ(fs::symlink_status(path + ".unreadable").type(), type);
            if (bytes) {
                EXPECT_EQ(FileManager::readFile(path + ".unreadable"), bytes);
            }
            EXPECT_FALSE(pipes.waited());
            const std::string log = logged();
            EXPECT_NE(log.find("test store: "), std::string::npos) << log;
            EXPECT_NE(log.find(found.cause), std::string::npos) << log;
            EXPECT_NE(log.find("kept as " + path + ".unreadable"), std::string::npos) << log;
            fs::remove_all(path + ".unreadable");
        }
    }
}

// A symbolic link at a store's path is no store: it is set aside as it is, and what it names (a
// file outside, readable to others) is neither read nor changed.
TEST_F(StoreFileTest, ALinkAtAStorePathIsSetAsideAndWhatItNamesIsLeftAlone) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const std::string outside = root_ + "/outside/store";
        fs::create_directories(root_ + "/outside");
        write(outside, form.encode(kStored));
        fs::permissions(outside, fs::perms(0644));
        const std::string path = root_ + "/store";
        fs::create_symlink(outside, path);

        const StoreFile::Contents contents = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
        EXPECT_FALSE(contents.root);
        EXPECT_EQ(contents.aside, path + ".unreadable");
        EXPECT_TRUE(fs::is_symlink(path + ".unreadable"));
        EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, fs::perms(0644));
        EXPECT_EQ(FileManager::readFile(outside), form.encode(kStored));
        EXPECT_NE(logged().find("no regular file (a symbolic link)"), std::string::npos) << logged();
        fs::remove_all(root_ + "/outside");
        fs::remove(path + ".unreadable");
    }
}

// A sound store whose read fails for a reason that may pass (here the process is out of
// descriptors) is not set aside: it reads as nothing, stays where it is, and the store's writes
// leave it alone until a read of the store finds it readable again. Each write refused meanwhile
// is announced when the store notes it.
TEST_F(StoreFileTest, AFailureThatMayPassLeavesTheFileInPlaceAndKeptFromWritesUntilRead) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const std::string path = root_ + "/store";
        write(path, form.encode(kStored));
        StoreFile::Contents contents;
        {
            const test_support::DescriptorsUsedUp noneLeft;
            contents = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
        }
        EXPECT_FALSE(contents.root);
        EXPECT_FALSE(contents.aside);
        EXPECT_TRUE(contents.kept);
        EXPECT_FALSE(fs::exists(path + ".unreadable"));
        EXPECT_NE(logged().find("test store: "), std::string::npos) << logged();

        test_support::NotWrittenAnnouncements notWritten;
        std::string error;
        EXPECT_FALSE(FileManager::writeAtomically(path, form.encode(Value::dictionary()), &error));
        EXPECT_NE(error.find("its store could not read it"), std::string::npos) << error;
        EXPECT_TRUE(StoreFile::noteFailedWrite(path));
        EXPECT_EQ(notWritten.seen(), std::vector<std::string>{path});
        EXPECT_EQ(FileManager::readFile(path), form.encode(kStored));

        const StoreFile::Contents again = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
        EXPECT_EQ(again.root, kStored);
        EXPECT_FALSE(again.kept);
        EXPECT_TRUE(FileManager::writeAtomically(path, form.encode(Value::dictionary()), &error)) << error;
        EXPECT_FALSE(StoreFile::noteFailedWrite(path));
        EXPECT_EQ(notWritten.seen().size(), 1u);
        fs::remove(path);
    }
}

// A file that can be neither read nor set aside (every name beside it taken) is kept from the
// store's writes, until a read of the store can set it aside.
TEST_F(StoreFileTest, AFileThatCannotBeSetAsideIsKeptFromWrites) {
    const std::string path = root_ + "/store";
    write(path, "damaged");
    std::ofstream(path + ".unreadable").close();
    for (int taken = 2; taken <= 1000; ++taken) std::ofstream(path + ".unreadable-" + std::to_string(taken)).close();

    const StoreFile::Contents contents = StoreFile::read(path, StoreFile::Form::PropertyList, Value::Type::Dictionary, "test store");
    EXPECT_FALSE(contents.root);
    EXPECT_FALSE(contents.aside);
    EXPECT_TRUE(contents.kept);
    EXPECT_NE(logged().find("could not be set aside"), std::string::npos) << logged();
    EXPECT_FALSE(FileManager::writeAtomically(path, propertyList(kStored)));
    EXPECT_EQ(FileManager::readFile(path), "damaged");

    fs::remove(path + ".unreadable-1000");
    EXPECT_EQ(StoreFile::read(path, StoreFile::Form::PropertyList, Value::Type::Dictionary, "test store").aside,
              path + ".unreadable-1000");
    EXPECT_TRUE(FileManager::writeAtomically(path, propertyList(kStored)));
}

// A missing file reads as nothing, with nothing set aside; a file that can be read gives its root
// and is made owner-only when it was open to others.
TEST_F(StoreFileTest, AMissingFileIsNothingAndAReadableOneIsReadAndMadeOwnerOnly) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        const std::string path = root_ + "/store";
        const StoreFile::Contents missing = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
        EXPECT_FALSE(missing.root);
        EXPECT_FALSE(missing.aside);

        write(path, form.encode(kStored));
        fs::permissions(path, fs::perms(0644));
        const StoreFile::Contents read = StoreFile::read(path, form.form, Value::Type::Dictionary, "test store");
        EXPECT_EQ(read.root, kStored);
        EXPECT_FALSE(read.aside);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600));
        fs::remove(path);
    }
    EXPECT_EQ(logged(), "");
}

}  // namespace
}  // namespace fnd
