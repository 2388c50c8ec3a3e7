#include "ApplicationDelegate.h"
#include "ApplicationMain.h"

#include "DiskFlush.h"
#include "FileManager.h"
#include "FlushGroup.h"
#include "FlushWatch.h"
#include "Task.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes a file in a flush group as the application terminates and, when asked, leaves a
// background thread that never ends.
class QuittingDelegate : public ui::ApplicationDelegate {
public:
    QuittingDelegate(std::string path, bool leaveAThreadRunning)
        : path_(std::move(path)), leaveAThreadRunning_(leaveAThreadRunning) {}

    bool applicationDidFinishLaunchingWithOptions(ui::Application&, const fnd::Value&) override {
        if (leaveAThreadRunning_) {
            // A task that never ends, deaf to its cancel: the quit gives up on its worker. The
            // launch goes on once it runs (a task still queued at the quit is only dropped).
            int never[2];
            int running[2];
            if (::pipe(never) != 0 || ::pipe(running) != 0) std::_Exit(90);
            fnd::WorkerPool::shared().submit(std::make_shared<fnd::Task>([never = never[0], running = running[1]] {
                (void)!::write(running, "r", 1);
                char byte = 0;
                (void)::read(never, &byte, 1);
            }));
            char byte = 0;
            if (::read(running[0], &byte, 1) != 1) std::_Exit(93);
        }
        return true;
    }

    void applicationWillTerminate(ui::Application&) override {
        fnd::FlushGroup durable;
        if (!fnd::FileManager::writeAtomically(path_, "saved at quit")) std::_Exit(91);
    }

private:
    std::string path_;
    bool leaveAThreadRunning_;
};

class ApplicationMainTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tivoro-main-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        std::ofstream(root_ + "/quit.script") << "quit\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string root_;
};

// The last writes reach the disk on every road out of the program: when its background work ends
// in time (the program returns) and when a thread does not (the process ends at once). A folder
// that cannot be flushed is the person's to know: it is printed and the exit status says so.
TEST_F(ApplicationMainTest, TheLastWritesAreFlushedOnEveryRoadOut) {
    struct Case {
        const char* name;
        bool leaveAThreadRunning;
        int folderFlushFailure;
        int status;
    };
    const Case cases[] = {
        {"the background work ends in time", false, 0, 0},
        {"a background thread does not end in time", true, 0, 0},
        {"a thread does not end and the folder cannot be flushed", true, EIO, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = root_ + "/home-" + std::to_string(&c - cases);
        const std::string saved = root_ + "/saved-" + std::to_string(&c - cases);
        const std::string errors = root_ + "/errors-" + std::to_string(&c - cases);
        int flushes[2];
        ASSERT_EQ(::pipe(flushes), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(flushes[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            const int log = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (quiet < 0 || log < 0 || ::dup2(quiet, STDOUT_FILENO) < 0 || ::dup2(log, STDERR_FILENO) < 0) ::_exit(92);
            // Each flush of the saved file's folder is told to the test.
            const test_support::FlushWatch watch({}, [&c, saved, told = flushes[1]](fnd::DiskFlush::Kind kind,
                                                                                    const std::string& path) {
                if (kind != fnd::DiskFlush::Kind::Folder || path != fs::path(saved).parent_path()) return 0;
                (void)!::write(told, "f", 1);
                return c.folderFlushFailure;
            });
            std::string arguments[] = {"tivorowifi", "--home", home, "--script", root_ + "/quit.script"};
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            const int status = ui::ApplicationMain(static_cast<int>(argv.size() - 1), argv.data(), [&] {
                return std::make_unique<QuittingDelegate>(saved, c.leaveAThreadRunning);
            });
            std::exit(status);
        }
        ::close(flushes[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string told;
        char byte = 0;
        while (::read(flushes[0], &byte, 1) == 1) told += byte;
        ::close(flushes[0]);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(told, "f") << "the folder of the file written at quit is flushed once";
        EXPECT_EQ(fnd::FileManager::readFile(saved), "saved at quit");
        const std::string printed = fnd::FileManager::readFile(errors).value_or("");
        if (c.folderFlushFailure != 0) {
            EXPECT_NE(printed.find("tivorowifi: Written but cannot flush the folder \"" + root_ + "\": " +
                                   std::strerror(c.folderFlushFailure)),
                      std::string::npos)
                << printed;
        }
        if (c.leaveAThreadRunning) {
            EXPECT_NE(printed.find("did not end in time"), std::string::npos) << printed;
        }
    }
}

}  // namespace
