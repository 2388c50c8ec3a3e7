#include "FileManager.h"

#include "ChildTest.h"
#include "DescriptorsUsedUp.h"
#include "DiskFlush.h"
#include "FileAccesses.h"
#include "FileClock.h"
#include "FlushWatch.h"
#include "NamedPipes.h"
#include "NoReplaceRenamesRefused.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using fnd::DiskFlush;
using fnd::FileManager;
using test_support::FlushWatch;

class FileManagerTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tivoro-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    std::string put(const std::string& name, const std::string& text) const {
        fs::create_directories(fs::path(path(name)).parent_path());
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string& name) const { return FileManager::readFile(path(name)).value_or("<none>"); }
    std::vector<std::string> names() const { return FileManager::contentsOfDirectory(root_).value(); }

    // What `write` returns when it runs with the file size limit at 64 bytes: a write past it fails
    // part-way, as on a full disk.
    static bool underASmallFileSizeLimit(const std::function<bool()>& write) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction previous {};
        rlimit oldLimit{};
        if (::sigaction(SIGXFSZ, &ignore, &previous) != 0 || ::getrlimit(RLIMIT_FSIZE, &oldLimit) != 0) {
            ADD_FAILURE() << "cannot set the file size limit up";
            return false;
        }
        rlimit small = oldLimit;
        small.rlim_cur = 64;
        const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
        EXPECT_TRUE(limited);
        const bool written = limited && write();
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        return written;
    }

    std::string root_;
};

TEST_F(FileManagerTest, CopyDuplicatesFilesAndFoldersButNeverOverwrites) {
    put("tree/a.txt", "A");
    put("tree/sub/b.txt", "B");
    std::string error;
    ASSERT_TRUE(FileManager::copy(path("tree"), path("copy"), &error)) << error;
    EXPECT_EQ(read("copy/a.txt"), "A");
    EXPECT_EQ(read("copy/sub/b.txt"), "B");
    EXPECT_EQ(read("tree/a.txt"), "A");

    put("other.txt", "other");
    EXPECT_FALSE(FileManager::copy(path("tree/a.txt"), path("other.txt"), &error));
    EXPECT_NE(error.find(path("other.txt")), std::string::npos) << error;
    EXPECT_EQ(read("other.txt"), "other");
    EXPECT_FALSE(FileManager::copy(path("absent"), path("x"), &error));
    EXPECT_NE(error.find(path("absent")), std::string::npos) << error;
}

// Files the program places by copying (the bundle's databases) are private like the files it
// writes, whatever the source's modes; a copy cut short leaves nothing under the target's name.
TEST_F(FileManagerTest, CopiesAreOwnerOnlyAndWholeOrAbsent) {
    ::umask(022);
    fs::permissions(put("tree/a.dat", "A"), fs::perms(0644));
    fs::permissions(put("tree/sub/b.dat", std::string(4096, 'b')), fs::perms(0666));
    fs::permissions(path("tree/sub"), fs::perms(0755));
    std::string error;
    ASSERT_TRUE(FileManager::copy(path("tree/a.dat"), path("a.dat"), &error)) << error;
    ASSERT_TRUE(FileManager::copy(path("tree"), path("copy"), &error)) << error;
    for (const char* file : {"a.dat", "copy/a.dat", "copy/sub/b.dat"})
        EXPECT_EQ(fs::status(path(file)).permissions() & fs::perms::all, fs::perms(0600)) << file;
    for (const char* folder : {"copy", "copy/sub"})
        EXPECT_EQ(fs::status(path(folder)).permissions() & fs::perms::all, fs::perms(0700)) << folder;
    EXPECT_EQ(read("copy/sub/b.dat"), std::string(4096, 'b'));

    // A link at the target is not written through.
    fs::create_symlink(path("outside"), path("link.dat"));
    EXPECT_FALSE(FileManager::copy(path("tree/a.dat"), path("link.dat"), &error));
    EXPECT_FALSE(fs::exists(path("outside")));

    // The copy fails part-way.
    EXPECT_FALSE(underASmallFileSizeLimit([&] { return FileManager::copy(path("tree/sub/b.dat"), path("b.dat"), &error); }));
    EXPECT_NE(error.find("b.dat"), std::string::npos) << error;
    EXPECT_EQ(names(), (std::vector<std::string>{"a.dat", "copy", "link.dat", "tree"}));
}

TEST_F(FileManagerTest, MoveReplacesTheTarget) {
    put("new.txt", "new");
    put("old.txt", "old");
    std::string error;
    ASSERT_TRUE(FileManager::move(path("new.txt"), path("old.txt"), &error)) << error;
    EXPECT_EQ(read("old.txt"), "new");
    EXPECT_FALSE(FileManager::exists(path("new.txt")));
    EXPECT_FALSE(FileManager::move(path("new.txt"), path("old.txt"), &error));
    EXPECT_EQ(read("old.txt"), "new");
}

TEST_F(FileManagerTest, RemoveDeletesWholeFoldersAndReportsMissingOnes) {
    put("tree/sub/deep/c.txt", "C");
    std::string error;
    ASSERT_TRUE(FileManager::remove(path("tree"), &error)) << error;
    EXPECT_FALSE(FileManager::exists(path("tree")));
    EXPECT_FALSE(FileManager::remove(path("tree"), &error));
    EXPECT_NE(error.find(path("tree")), std::string::npos) << error;
}

// What stands at a name is looked at without following a link; a name that cannot be looked at is
// told apart from one where nothing stands.
TEST_F(FileManagerTest, PresenceTellsWhatStandsAtANameWithoutFollowingALink) {
    put("file", "F");
    fs::create_directory(path("folder"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    fs::create_symlink(path("loop"), path("loop"));
    const struct Case {
        std::string name;
        FileManager::Presence presence;
    } cases[] = {
        {"file", FileManager::Presence::Present},
        {"folder", FileManager::Presence::Present},
        {"dangling", FileManager::Presence::Present},
        {"loop", FileManager::Presence::Present},
        {"nothing", FileManager::Presence::Absent},
        {"missing/file", FileManager::Presence::Absent},
        {"file/file", FileManager::Presence::Absent},
        {"loop/file", FileManager::Presence::Unknown},
        {std::string(300, 'n'), FileManager::Presence::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(FileManager::presence(path(c.name)), c.presence) << c.name;
}

TEST_F(FileManagerTest, CreateDirectoriesMakesParentsAndRefusesAFileInTheWay) {
    std::string error;
    ASSERT_TRUE(FileManager::createDirectories(path("a/b/c"), &error)) << error;
    EXPECT_TRUE(FileManager::isDirectory(path("a/b/c")));
    EXPECT_TRUE(FileManager::createDirectories(path("a/b/c"), &error)) << error;
    put("file", "x");
    EXPECT_FALSE(FileManager::createDirectories(path("file"), &error));
    EXPECT_FALSE(FileManager::createDirectories(path("file/sub"), &error));
    EXPECT_FALSE(FileManager::isDirectory(path("file")));
}

TEST_F(FileManagerTest, ListsSizesAndReadsFiles) {
    put("b.bin", std::string("\0\1\2", 3));
    put("a.txt", "hello");
    fs::create_directory(path("c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.bin", "c"}));
    EXPECT_EQ(FileManager::fileSize(path("b.bin")), 3u);
    EXPECT_EQ(FileManager::readBytes(path("b.bin")), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(read("a.txt"), "hello");

    std::string error;
    EXPECT_FALSE(FileManager::readFile(path("absent"), &error));
    EXPECT_NE(error.find(path("absent")), std::string::npos) << error;
    EXPECT_FALSE(FileManager::readFile(path("c"), &error));
    EXPECT_FALSE(FileManager::fileSize(path("absent"), &error));
    EXPECT_FALSE(FileManager::contentsOfDirectory(path("absent"), &error));
}

TEST_F(FileManagerTest, AtomicWritesAreOwnerOnlyAndLeaveNoTemporaryFile) {
    ::umask(022);
    std::string error;
    ASSERT_TRUE(FileManager::writeAtomically(path("secret"), "one", &error)) << error;
    ASSERT_TRUE(FileManager::writeAtomically(path("secret"), "two", &error)) << error;
    // A file an older version left readable to all is narrowed when it is written again.
    fs::permissions(put("wide", "old"), fs::perms(0644));
    ASSERT_TRUE(FileManager::writeAtomically(path("wide"), std::vector<std::uint8_t>{'p'}, &error)) << error;
    EXPECT_EQ(read("secret"), "two");
    EXPECT_EQ(read("wide"), "p");
    EXPECT_EQ(fs::status(path("secret")).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(path("wide")).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(names(), (std::vector<std::string>{"secret", "wide"}));
}

TEST_F(FileManagerTest, CreatedFoldersAreOwnerOnlyAndAWideOneIsNarrowed) {
    ::umask(022);
    std::string error;
    ASSERT_TRUE(FileManager::createDirectories(path("a/b/c"), &error)) << error;
    for (const char* folder : {"a", "a/b", "a/b/c"})
        EXPECT_EQ(fs::status(path(folder)).permissions() & fs::perms::all, fs::perms(0700)) << folder;
    fs::create_directory(path("old"));
    fs::permissions(path("old"), fs::perms(0755));
    ASSERT_TRUE(FileManager::createDirectories(path("old"), &error)) << error;
    EXPECT_EQ(fs::status(path("old")).permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_EQ(fs::status(root_).permissions() & fs::perms::all, fs::perms(0700)) << "mkdtemp's own mode, untouched";
}

TEST_F(FileManagerTest, StaleTemporariesOfAtomicWritesAreRemovedDownToTheDepthAskedAndNothingElse) {
    const std::vector<std::string> stale = {".state.plist.tmp-0123456789abcdef", "Library/Preferences/.defaults.plist.tmp-fedcba9876543210",
                                            "Documents/deep/.k.tmp-00000000000000ff"};
    const std::vector<std::string> kept = {"state.plist", ".state.plist.tmp-0123", "state.plist.tmp-0123456789abcdef",
                                           ".state.plist.tmp-0123456789ABCDEF", ".state.plist.tmp-0123456789abcdefg",
                                           "Documents/.hidden", "Documents/download.zip.part",
                                           "Documents/deep/deeper/.k.tmp-00000000000000ff"};
    for (const std::string& name : stale) put(name, "password=secret");
    for (const std::string& name : kept) put(name, "keep");
    fs::create_directories(path("Documents/.folder.tmp-0123456789abcdef"));

    std::string error;
    {
        test_support::FileAccesses accesses;
        EXPECT_EQ(FileManager::removeStaleTemporaries(root_, 2, &error), stale.size());
        EXPECT_EQ(accesses.listed(), (std::vector<std::string>{root_, path("Documents"),
                                                               path("Documents/.folder.tmp-0123456789abcdef"),
                                                               path("Documents/deep"), path("Library"),
                                                               path("Library/Preferences")}));
    }
    EXPECT_EQ(error, "");
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(path(name))) << name;
    for (const std::string& name : kept) EXPECT_EQ(read(name), "keep") << name;
    EXPECT_TRUE(fs::is_directory(path("Documents/.folder.tmp-0123456789abcdef"))) << "only files are temporaries";

    // A missing folder holds none; one that cannot be listed is reported.
    EXPECT_EQ(FileManager::removeStaleTemporaries(path("absent"), 0, &error), 0u);
    EXPECT_EQ(error, "");
    EXPECT_EQ(FileManager::removeStaleTemporaries(path("state.plist"), 0, &error), 0u);
    EXPECT_NE(error.find(path("state.plist")), std::string::npos) << error;
}

// A write that fails part-way (the file size limit is hit, as on a full disk) leaves the old file
// whole and no temporary file behind.
TEST_F(FileManagerTest, FailedAtomicWriteKeepsTheOldFile) {
    std::string error;
    ASSERT_TRUE(FileManager::writeAtomically(path("record"), "old contents", &error)) << error;
    EXPECT_FALSE(underASmallFileSizeLimit([&] {
        return FileManager::writeAtomically(path("record"), std::string(4096, 'n'), &error);
    }));
    EXPECT_NE(error.find(path("record")), std::string::npos) << error;
    EXPECT_EQ(read("record"), "old contents");
    EXPECT_EQ(names(), std::vector<std::string>{"record"});

    EXPECT_FALSE(FileManager::writeAtomically(path("no/such/folder/file"), "x", &error));
    EXPECT_NE(error.find("no/such/folder/file"), std::string::npos) << error;
}

// The bytes this process has read so far, through every read call.
std::uint64_t bytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t count = 0;
    while (io >> field >> count)
        if (field == "rchar:") return count;
    ADD_FAILURE() << "no read count";
    return 0;
}

// A file past the read limit is refused without being read whole: one whose size says so is not
// read at all. A file at the limit is read whole.
TEST_F(FileManagerTest, AFilePastTheReadLimitIsRefusedUnread) {
    const std::uint64_t limit = FileManager::kReadLimit;
    fs::resize_file(put("at-limit", ""), limit);
    fs::resize_file(put("past-limit", ""), limit + 1);
    fs::resize_file(put("gigabyte", ""), std::uint64_t{1} << 30);
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::uint64_t> size;  // nothing: refused
        std::uint64_t mostBytesRead;
    };
    const Case cases[] = {
        {"a file at the limit", path("at-limit"), limit, limit + 1},
        {"a file one byte past it", path("past-limit"), std::nullopt, 0},
        {"a gigabyte", path("gigabyte"), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::uint64_t before = bytesReadSoFar();
        const std::optional<std::string> contents = FileManager::readFile(c.path, &error);
        const std::uint64_t read = bytesReadSoFar() - before;
        EXPECT_LE(read, c.mostBytesRead + 4096) << "bytes read";
        if (c.size) {
            ASSERT_TRUE(contents) << error;
            EXPECT_EQ(contents->size(), *c.size);
        } else {
            EXPECT_FALSE(contents);
            EXPECT_NE(error.find(c.path), std::string::npos) << error;
            EXPECT_NE(error.find("more than " + std::to_string(limit) + " bytes"), std::string::npos) << error;
            EXPECT_FALSE(FileManager::readBytes(c.path));
        }
    }
}

// What is no regular file is refused at once, nothing read from it: a named pipe nobody writes
// to (which a plain open waits on for ever), a device without end, a socket, a folder.
TEST_F(FileManagerTest, WhatIsNoRegularFileIsRefusedWithoutWaitingOrReading) {
    test_support::NamedPipes pipes;
    pipes.put(path("pipe"));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_directory(path("folder"));
    struct Case {
        const char* name;
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {"a named pipe", path("pipe"), "no regular file (a named pipe)"},
        {"a device without end", "/dev/zero", "no regular file (a device)"},
        {"a socket", socketPath, std::strerror(ENXIO)},  // which cannot even be opened
        {"a folder", path("folder"), "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const std::uint64_t before = bytesReadSoFar();
        EXPECT_FALSE(FileManager::readFile(c.path, &error));
        EXPECT_FALSE(FileManager::readPrivateFile(c.path));
        EXPECT_FALSE(FileManager::readBytes(c.path));
        EXPECT_LE(bytesReadSoFar() - before, 4096u) << "bytes read";
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
    }
    ::close(socket);
    EXPECT_FALSE(pipes.waited()) << "a read waited on a named pipe";
}

// A file the program keeps that was found open to others (an older version's, one copied in by
// hand) is narrowed as it is read; a plain read leaves modes alone, and no bit is added.
TEST_F(FileManagerTest, APrivateReadTakesFromOthersWhatAFileGrantsThem) {
    struct Case {
        const char* name;
        fs::perms found;
        fs::perms privateRead;
    };
    const Case cases[] = {
        {"readable to all", fs::perms(0644), fs::perms(0600)},
        {"writable by the group", fs::perms(0660), fs::perms(0600)},
        {"read-only to all", fs::perms(0444), fs::perms(0400)},
        {"owner-only already", fs::perms(0600), fs::perms(0600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = put(c.name, "kept");
        fs::permissions(file, c.found);
        EXPECT_EQ(FileManager::readFile(file), "kept");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.found);
        EXPECT_EQ(FileManager::readPrivateFile(file), "kept");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.privateRead);
    }
}

// A private read is of the program's own file, which a link never stands for: it refuses a
// symbolic link as no regular file, whether it names a file or nothing, and changes nothing of what
// the link names. A plain read follows it.
TEST_F(FileManagerTest, APrivateReadNeverFollowsALinkNorChangesWhatItNames) {
    const std::string outside = put("outside/notes.txt", "someone else's");
    fs::permissions(outside, fs::perms(0644));
    fs::create_symlink(outside, path("store"));
    fs::create_symlink(path("nowhere"), path("dangling"));
    for (const char* link : {"store", "dangling"}) {
        SCOPED_TRACE(link);
        std::string error;
        EXPECT_FALSE(FileManager::readPrivateFile(path(link), &error));
        EXPECT_NE(error.find("no regular file (a symbolic link)"), std::string::npos) << error;
    }
    EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(FileManager::readFile(path("store")), "someone else's");
}

// A private read tells a file no read takes while it stays as it is from a failure that may pass,
// so that a store sets aside the first and keeps the second.
TEST_F(FileManagerTest, APrivateReadTellsWhatIsThereFromAFailureThatMayPass) {
    using Failure = FileManager::ReadFailure;
    test_support::NamedPipes pipes;
    pipes.put(path("pipe"));
    fs::create_directory(path("folder"));
    fs::resize_file(put("past-limit", ""), FileManager::kReadLimit + 1);
    put("sound", "kept");
    struct Case {
        const char* name;
        std::string path;
        Failure failure;
    };
    fs::create_symlink(path("sound"), path("link"));
    const Case cases[] = {
        {"nothing there", path("absent"), Failure::Missing},
        {"a symbolic link", path("link"), Failure::Unreadable},
        {"a named pipe", path("pipe"), Failure::Unreadable},
        {"a folder", path("folder"), Failure::Unreadable},
        {"a file past the read limit", path("past-limit"), Failure::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Failure failure = Failure::Passing;
        EXPECT_FALSE(FileManager::readPrivateFile(c.path, nullptr, &failure));
        EXPECT_EQ(failure, c.failure);
    }
    std::string error;
    Failure failure = Failure::Unreadable;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        EXPECT_FALSE(FileManager::readPrivateFile(path("sound"), &error, &failure));
    }
    EXPECT_EQ(failure, Failure::Passing);
    EXPECT_NE(error.find(std::strerror(EMFILE)), std::string::npos) << error;
    EXPECT_EQ(FileManager::readPrivateFile(path("sound")), "kept");
    EXPECT_FALSE(pipes.waited());
}

// What the program writes, it reads back: bytes past the read limit are not written, by either
// atomic write, and the old file stays; bytes up to it are written and read back.
TEST_F(FileManagerTest, AWritePastTheReadLimitIsRefusedAndTheOldFileKept) {
    put("store", "old");
    const std::string pastTheLimit(FileManager::kReadLimit + 1, 'x');
    std::string error;
    EXPECT_FALSE(FileManager::writeAtomically(path("store"), pastTheLimit, &error));
    EXPECT_NE(error.find(path("store")), std::string::npos) << error;
    EXPECT_NE(error.find("more than the " + std::to_string(FileManager::kReadLimit) + " a read takes"), std::string::npos)
        << error;
    EXPECT_FALSE(FileManager::writeCacheAtomically(path("store"), pastTheLimit));
    EXPECT_EQ(read("store"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"store"});

    const std::string atTheLimit(FileManager::kReadLimit, 'y');
    ASSERT_TRUE(FileManager::writeAtomically(path("store"), atTheLimit, &error)) << error;
    EXPECT_TRUE(FileManager::readFile(path("store")) == atTheLimit);
}

// A file kept from writes is replaced by neither atomic write, which names why, until it is
// released.
TEST_F(FileManagerTest, AFileKeptFromWritesIsNotReplacedUntilReleased) {
    put("store", "sound");
    FileManager::keepFromWrites(path("store"), "its store could not read it");
    std::string error;
    EXPECT_FALSE(FileManager::writeAtomically(path("store"), "less", &error));
    EXPECT_NE(error.find("its store could not read it"), std::string::npos) << error;
    EXPECT_FALSE(FileManager::writeCacheAtomically(path("store"), "less"));
    EXPECT_TRUE(FileManager::writeAtomically(path("other"), "other")) << "another file is written";
    EXPECT_EQ(read("store"), "sound");

    FileManager::releaseFromWrites(path("store"));
    ASSERT_TRUE(FileManager::writeAtomically(path("store"), "more", &error)) << error;
    EXPECT_EQ(read("store"), "more");
}

// Setting aside on a file system that refuses renames that never replace (run as a child, under
// such a rule: FileManagerNoReplaceRefused): the file or folder goes to the first free name, and
// what already has a name beside it stays as it was.
constexpr const char* kNoReplaceRefusedVariable = "TIVORO_NO_REPLACE_REFUSED";

TEST_F(FileManagerTest, SettingAsideNeverReplacesWhereRenamesCannotRefuseTo) {
    test_support::ChildTest child("FileManagerNoReplaceRefused.SetAsideTakesAFreeNameAndReplacesNothing",
                                  kNoReplaceRefusedVariable, root_, path("child.log"));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitForEnd()) << child.log();
    EXPECT_TRUE(WIFEXITED(child.status()) && WEXITSTATUS(child.status()) == 0) << child.log();
    EXPECT_NE(child.log().find("[  PASSED  ] 1 test."), std::string::npos) << child.log();
}

class FileManagerNoReplaceRefused : public FileManagerTest {
protected:
    void SetUp() override {
        if (std::getenv(kNoReplaceRefusedVariable) == nullptr) GTEST_SKIP() << "runs only as the child of its test";
        FileManagerTest::SetUp();
        ASSERT_TRUE(test_support::refuseRenamesThatNeverReplace());
        // The rule holds: a rename that must not replace is refused as on such a file system.
        put("probe", "p");
        ASSERT_NE(::renameat2(AT_FDCWD, path("probe").c_str(), AT_FDCWD, path("probe2").c_str(), RENAME_NOREPLACE), 0);
        ASSERT_EQ(errno, EINVAL);
    }
};

TEST_F(FileManagerNoReplaceRefused, SetAsideTakesAFreeNameAndReplacesNothing) {
    put("store", "damaged");
    put("store.unreadable", "set aside before");
    std::string error;
    EXPECT_EQ(FileManager::setAside(path("store"), &error), path("store.unreadable-2")) << error;
    EXPECT_EQ(read("store.unreadable-2"), "damaged");
    EXPECT_EQ(read("store.unreadable"), "set aside before");
    EXPECT_FALSE(fs::exists(path("store")));

    put("shelf/book", "kept");
    EXPECT_EQ(FileManager::setAside(path("shelf"), &error), path("shelf.unreadable")) << error;
    EXPECT_EQ(read("shelf.unreadable/book"), "kept");
    EXPECT_FALSE(fs::exists(path("shelf")));
}

// A file set aside with the files beside it keeps them together under its new name, whatever they
// are; a name whose group's names are not all free is skipped, so that no file beside is set aside
// under another group's name.
TEST_F(FileManagerTest, SettingAsideWithTheFilesBesideKeepsThemTogether) {
    const std::vector<std::string> suffixes = {"-journal", "-wal"};
    put("store", "damaged");
    put("store-journal", "its journal");
    fs::create_directory(path("store-wal"));
    put("store.unreadable-journal", "a journal set aside alone before");
    std::string error;
    EXPECT_EQ(FileManager::setAside(path("store"), suffixes, &error), path("store.unreadable-2")) << error;
    EXPECT_EQ(read("store.unreadable-2"), "damaged");
    EXPECT_EQ(read("store.unreadable-2-journal"), "its journal");
    EXPECT_TRUE(fs::is_directory(path("store.unreadable-2-wal")));
    EXPECT_EQ(read("store.unreadable-journal"), "a journal set aside alone before");
    EXPECT_FALSE(fs::exists(path("store.unreadable")));
    EXPECT_FALSE(FileManager::setAside(path("nothing"), suffixes, &error));
    EXPECT_EQ(names(), (std::vector<std::string>{"store.unreadable-2", "store.unreadable-2-journal", "store.unreadable-2-wal",
                                                 "store.unreadable-journal"}));
}

// The set-asides of a file are the names setAside gives it, whatever else stands beside them.
TEST_F(FileManagerTest, TheSetAsidesOfAFileAreTheNamesSettingAsideGaveIt) {
    for (int time = 0; time < 2; ++time) {
        put("store", "damaged " + std::to_string(time));
        ASSERT_TRUE(FileManager::setAside(path("store")));
    }
    put("store", "the store in use");
    put("store.unreadable-10", "set aside after others were taken");
    const char* others[] = {"store.unreadable-journal", "store.unreadable-1", "store.unreadable-02",
                            "store.unreadable-2x",      "store.unreadable-",  "store.unreadable.unreadable",
                            "xstore.unreadable",        "other.unreadable",   "store.unreadablex"};
    for (const char* other : others) put(other, "beside");
    std::string error;
    EXPECT_EQ(FileManager::setAsidesOf(path("store"), &error),
              (std::vector<std::string>{path("store.unreadable"), path("store.unreadable-10"), path("store.unreadable-2")}))
        << error;
    EXPECT_EQ(FileManager::setAsidesOf(path("missing/store"), &error), std::vector<std::string>()) << error;
    put("plain", "a file where a folder would be");
    EXPECT_FALSE(FileManager::setAsidesOf(path("plain/store"), &error));
    EXPECT_NE(error.find(path("plain")), std::string::npos) << error;
}

// Files beside a path where nothing stands join the group a set-aside cut short between its
// renames left without them: the group set aside last, no earlier than they last changed, that
// holds nothing at their names. Files that came after every set-aside, or whose names the last
// group holds, go alone under the first free names.
TEST_F(FileManagerTest, FilesBesideNothingJoinTheSetAsideThatLeftThem) {
    const std::vector<std::string> suffixes = {"-journal", "-wal", "-shm"};
    // Each step puts files, "|" a wait for the clock file times are stamped with to pass them.
    const struct {
        const char* name;
        std::vector<std::string> steps;
        const char* aside;
        std::vector<std::string> names;
    } cases[] = {
        {"left by the set-aside", {"store-wal", "store-shm", "store.unreadable", "store.unreadable-journal"},
         "store.unreadable",
         {"store.unreadable", "store.unreadable-journal", "store.unreadable-shm", "store.unreadable-wal"}},
        {"left by the set-aside of files beside nothing", {"store-shm", "store.unreadable-2-journal"}, "store.unreadable-2",
         {"store.unreadable-2-journal", "store.unreadable-2-shm"}},
        {"left by the last of two set-asides",
         {"store-wal", "store.unreadable-3", "|", "store.unreadable", "store.unreadable-journal"}, "store.unreadable",
         {"store.unreadable", "store.unreadable-3", "store.unreadable-journal", "store.unreadable-wal"}},
        {"come since every set-aside", {"store.unreadable", "|", "store-journal"}, "store.unreadable-2",
         {"store.unreadable", "store.unreadable-2-journal"}},
        {"left by the last set-aside, come since the one before",
         {"store.unreadable", "|", "store-wal", "|", "store.unreadable-2"}, "store.unreadable-2",
         {"store.unreadable", "store.unreadable-2", "store.unreadable-2-wal"}},
        {"held by the last set-aside", {"store-journal", "store.unreadable", "store.unreadable-journal"},
         "store.unreadable-2", {"store.unreadable", "store.unreadable-2-journal", "store.unreadable-journal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string last;
        for (const std::string& step : c.steps) {
            if (step == "|") {
                test_support::waitUntilClockPasses(path(last));
                continue;
            }
            put(step, step);
            last = step;
        }
        std::string error;
        EXPECT_EQ(FileManager::setAside(path("store"), suffixes, &error), path(c.aside)) << error;
        EXPECT_EQ(names(), c.names);
        // What was beside "store" went with what it holds.
        for (const std::string& suffix : suffixes) {
            if (std::find(c.steps.begin(), c.steps.end(), "store" + suffix) == c.steps.end()) continue;
            EXPECT_EQ(read(c.aside + suffix), "store" + suffix);
        }
        for (const std::string& name : names()) fs::remove(path(name));
    }
}

// A set-aside of the file "store" in the folder the variable names, killed between taking the name
// with its placeholder and the rename into it (run as the child of the test below).
constexpr const char* kSetAsideKilledVariable = "TIVORO_SET_ASIDE_KILLED";

TEST(FileManagerSetAsideKilled, DiesBeforeItsRename) {
    const char* folder = std::getenv(kSetAsideKilledVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs only as the child of its test";
    ASSERT_TRUE(test_support::dieAtTheFirstOtherRename());
    (void)FileManager::setAside(std::string(folder) + "/store");
    ADD_FAILURE() << "the set-aside was not killed at its rename";
}

// A set-aside of the store "store" in the folder the variable names, with its journal and the
// folder at its log's name, killed once the store is renamed, as it makes the placeholder of the
// folder's new name (run as the child of the test below).
TEST(FileManagerSetAsideKilled, DiesBetweenItsRenames) {
    const char* folder = std::getenv(kSetAsideKilledVariable);
    if (folder == nullptr) GTEST_SKIP() << "runs only as the child of its test";
    ASSERT_TRUE(test_support::dieAtTheFirstFolderMade());
    (void)FileManager::setAside(std::string(folder) + "/store", {"-journal", "-wal"});
    ADD_FAILURE() << "the set-aside was not killed between its renames";
}

// A set-aside killed between its renames never leaves the file at its name without what stood
// beside it (a database without its journal, read as it stands): the file went first, so what is
// left at the old names stands beside nothing, and a later set-aside puts it beside the name the
// file went to.
TEST_F(FileManagerTest, ASetAsideKilledBetweenItsRenamesNeverLeavesTheFileWithoutWhatWasBesideIt) {
    const std::vector<std::string> suffixes = {"-journal", "-wal"};
    put("store", "damaged");
    put("store-journal", "its journal");
    fs::create_directory(path("store-wal"));
    {
        test_support::ChildTest child("FileManagerSetAsideKilled.DiesBetweenItsRenames", kSetAsideKilledVariable, root_,
                                      path("child.log"));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForEnd()) << child.log();
        ASSERT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGSYS) << child.log();
    }
    fs::remove(path("child.log"));
    EXPECT_FALSE(fs::exists(path("store")));
    EXPECT_EQ(read("store.unreadable"), "damaged");
    EXPECT_EQ(read("store.unreadable-journal"), "its journal");
    EXPECT_TRUE(fs::is_directory(path("store-wal")));

    std::string error;
    EXPECT_EQ(FileManager::removeStaleTemporaries(root_, 0, &error), 0u) << error;
    EXPECT_EQ(FileManager::setAside(path("store"), suffixes, &error), path("store.unreadable")) << error;
    EXPECT_EQ(names(), (std::vector<std::string>{"store.unreadable", "store.unreadable-journal", "store.unreadable-wal"}));
    EXPECT_TRUE(fs::is_directory(path("store.unreadable-wal")));
}

// The launch's sweep removes the empty placeholder a set-aside killed before its rename left beside
// the store it was to take, and nothing else of that name's form: not one that holds anything
// (what was set aside), one open to others or another user's, nor one whose store is gone.
TEST_F(FileManagerTest, TheSweepRemovesThePlaceholderOfASetAsideCutShortAndNothingElse) {
    put("store", "damaged");
    {
        test_support::ChildTest child("FileManagerSetAsideKilled.DiesBeforeItsRename", kSetAsideKilledVariable, root_,
                                      path("child.log"));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitForEnd()) << child.log();
        ASSERT_TRUE(WIFSIGNALED(child.status()) && WTERMSIG(child.status()) == SIGSYS) << child.log();
    }
    fs::remove(path("child.log"));
    ASSERT_EQ(read("store"), "damaged");
    ASSERT_TRUE(fs::is_regular_file(path("store.unreadable")));
    ASSERT_EQ(fs::file_size(path("store.unreadable")), 0u) << "the placeholder the crash left";

    struct Case {
        const char* name;
        std::function<void(const std::string& at)> make;  // beside a store of its name unless said
        bool removed;
    };
    const auto file = [](mode_t mode, const std::string& bytes) {
        return [mode, bytes](const std::string& at) {
            std::ofstream(at, std::ios::binary) << bytes;
            ::chmod(at.c_str(), mode);
        };
    };
    const auto folder = [](const char* inside) {
        return [inside](const std::string& at) {
            fs::create_directory(at);
            ::chmod(at.c_str(), 0700);
            if (inside != nullptr) std::ofstream(at + "/" + inside) << "kept";
        };
    };
    std::vector<Case> cases = {
        {"counted.unreadable-3", file(0600, ""), true},
        {"shelf.unreadable", folder(nullptr), true},
        {"full.unreadable", file(0600, "set aside before"), false},
        {"wide.unreadable", file(0644, ""), false},
        {"fullshelf.unreadable", folder("book"), false},
        {"gone.unreadable", file(0600, ""), false},
        {"odd.unreadable-1", file(0600, ""), false},
        {"odd.unreadable-02", file(0600, ""), false},
        {"odd.unreadablex", file(0600, ""), false},
        {"kinds.unreadable", file(0600, ""), false},
        {"counted.unreadable-journal", file(0600, ""), false},  // beside "counted-journal"
        {"linked.unreadable", [&](const std::string& at) { fs::create_symlink(path("elsewhere"), at); }, false},
    };
    if (::geteuid() == 0) {
        cases.push_back({"others.unreadable", [&](const std::string& at) {
                             file(0600, "")(at);
                             EXPECT_EQ(::chown(at.c_str(), 65534, 65534), 0);
                         }, false});
    }
    for (const char* store : {"counted", "counted-journal", "full", "wide", "odd", "others", "linked"})
        put(store, "in place");
    fs::create_directories(path("shelf"));
    fs::create_directories(path("fullshelf"));
    fs::create_directories(path("kinds"));  // a folder: no file takes its name
    for (const Case& c : cases) c.make(path(c.name));

    std::string error;
    const auto removed = std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.removed; });
    EXPECT_EQ(FileManager::removeStaleTemporaries(root_, 0, &error), 1 + static_cast<std::size_t>(removed));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(fs::exists(path("store.unreadable")));
    EXPECT_EQ(read("store"), "damaged");
    for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(path(c.name))), !c.removed) << c.name;
    EXPECT_EQ(read("full.unreadable"), "set aside before");
    EXPECT_EQ(read("fullshelf.unreadable/book"), "kept");
}

// A move is as durable as an atomic write: the file's data is flushed before the rename, while the
// target still holds the old file, and the folders after it; a failed flush fails the move.
TEST_F(FileManagerTest, AMoveFlushesTheDataBeforeTheRenameAndTheFoldersAfterIt) {
    put("staging/new.dat", "new book");
    put("book.dat", "old book");
    std::string error;
    {
        const FlushWatch watch([&](DiskFlush::Kind, int) { return read("book.dat"); });
        ASSERT_TRUE(FileManager::move(path("staging/new.dat"), path("book.dat"), &error)) << error;
        const std::vector<FlushWatch::Flush> data = watch.flushes(DiskFlush::Kind::FileData);
        ASSERT_EQ(data.size(), 1u);
        EXPECT_EQ(data[0].path, path("staging/new.dat"));
        EXPECT_EQ(data[0].seen, "old book");
        std::vector<std::string> folders;
        for (const FlushWatch::Flush& flush : watch.flushes(DiskFlush::Kind::Folder)) {
            EXPECT_EQ(flush.seen, "new book");
            folders.push_back(flush.path);
        }
        EXPECT_EQ(folders, (std::vector<std::string>{root_, path("staging")}));
    }
    EXPECT_EQ(read("book.dat"), "new book");

    put("staging/newer.dat", "newer book");
    for (const DiskFlush::Kind failing : {DiskFlush::Kind::FileData, DiskFlush::Kind::Folder}) {
        SCOPED_TRACE(failing == DiskFlush::Kind::FileData ? "the data's flush fails" : "the folder's flush fails");
        const FlushWatch watch({}, [&](DiskFlush::Kind kind, const std::string&) { return kind == failing ? EIO : 0; });
        EXPECT_FALSE(FileManager::move(path("staging/newer.dat"), path("book.dat"), &error));
        EXPECT_NE(error.find(std::strerror(EIO)), std::string::npos) << error;
    }
}

// Across file systems the source goes only once the copy is in place and its folder flushed; when
// that flush fails, the source stays.
TEST_F(FileManagerTest, AMoveAcrossFileSystemsRemovesTheSourceOnlyOnceTheCopyIsDurable) {
    char pattern[] = "/dev/shm/tivoro-move-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const std::string other = pattern;
    struct stat here {}, there {};
    ASSERT_EQ(::stat(root_.c_str(), &here), 0);
    ASSERT_EQ(::stat(other.c_str(), &there), 0);
    if (here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    const std::string source = other + "/book.dat";
    std::ofstream(source) << "new book";
    put("book.dat", "old book");
    std::string error;
    {
        const FlushWatch watch({}, [&](DiskFlush::Kind kind, const std::string& flushed) {
            return kind == DiskFlush::Kind::Folder && flushed == root_ ? EIO : 0;
        });
        EXPECT_FALSE(FileManager::move(source, path("book.dat"), &error));
        EXPECT_TRUE(fs::exists(source)) << "the source went before the copy was durable";
    }
    {
        const FlushWatch watch([&](DiskFlush::Kind, int) { return fs::exists(source) ? "source there" : "source gone"; });
        ASSERT_TRUE(FileManager::move(source, path("book.dat"), &error)) << error;
        bool targetFolderFlushed = false;
        for (const FlushWatch::Flush& flush : watch.flushes(DiskFlush::Kind::Folder)) {
            if (flush.path != root_) continue;
            targetFolderFlushed = true;
            EXPECT_EQ(flush.seen, "source there");
        }
        EXPECT_TRUE(targetFolderFlushed);
    }
    EXPECT_EQ(read("book.dat"), "new book");
    EXPECT_FALSE(fs::exists(source));
    fs::remove_all(other);
}

// Each folder made is made durable by a flush of the folder holding it; a folder already there
// costs no flush, and a failed flush fails the call.
TEST_F(FileManagerTest, CreateDirectoriesFlushesTheFolderHoldingEachFolderItMakes) {
    std::string error;
    {
        const FlushWatch watch;
        ASSERT_TRUE(FileManager::createDirectories(path("a/b/c"), &error)) << error;
        std::vector<std::string> flushed;
        for (const FlushWatch::Flush& flush : watch.flushes(DiskFlush::Kind::Folder)) flushed.push_back(flush.path);
        std::sort(flushed.begin(), flushed.end());
        EXPECT_EQ(flushed, (std::vector<std::string>{root_, path("a"), path("a/b")}));
        ASSERT_TRUE(FileManager::createDirectories(path("a/b/c"), &error)) << error;
        EXPECT_EQ(watch.flushes(DiskFlush::Kind::Folder).size(), flushed.size());
    }
    const FlushWatch failing({}, [](DiskFlush::Kind, const std::string&) { return EIO; });
    EXPECT_FALSE(FileManager::createDirectories(path("d"), &error));
    EXPECT_NE(error.find(path("d")), std::string::npos) << error;
}

}  // namespace
