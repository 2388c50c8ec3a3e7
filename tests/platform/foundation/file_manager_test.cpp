#include "FileManager.h"

#include "FileAccesses.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

namespace fs = std::filesystem;
using fnd::FileManager;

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
// read at all, one that gives more than it said (a device, a file that grows) is read one byte
// past the limit. A file at the limit is read whole.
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
        {"a device without end", "/dev/zero", std::nullopt, limit + 1},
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

}  // namespace
