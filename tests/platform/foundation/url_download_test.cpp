/*
 * Tests URLDownload against an in-process lab HTTP server on a virtual-time run loop, checking
 * which delegate callbacks fire and what ends up on disk. SetUp gives each test a fresh home
 * directory and builds a large XML body. It routes GET /pmap.xml to answer(), which acts as a
 * server that honours, ignores or misplaces Range requests, as the ranges field says at request
 * time. The download helper runs one download until the recorder sees finish or fail, then returns
 * the recorder. Tests compare the recorded events, progress pairs, request headers and the
 * destination and temporary files.
 */
#include "Paths.h"
#include "URLDownload.h"
#include "URLDownloadDelegate.h"
#include "URLError.h"
#include "runloop_test_support.h"

#include "HttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd {
namespace {

using testing::VirtualTimeTest;

// Records the order of callbacks in events, every progress report, and the last response or error;
// ended() turning true is the condition the download helper spins on.
struct DownloadRecorder : URLDownloadDelegate {
    std::vector<std::string> events;
    // Each pair is (received, expected) exactly as the download reported it.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::optional<URLResponse> finished;
    std::optional<URLError> error;

    bool ended() const { return finished || error; }

    void downloadDidReceiveResponse(URLDownload&, const URLResponse&) override { events.push_back("response"); }
    void downloadDidProgress(URLDownload&, std::int64_t received, std::int64_t expected) override {
        progress.emplace_back(received, expected);
    }
    void downloadDidFinish(URLDownload&, const URLResponse& response) override {
        events.push_back("finish");
        finished = response;
    }
    void downloadDidFail(URLDownload&, const URLError& failure) override {
        events.push_back("fail");
        error = failure;
    }
};

// How the lab server answers a Range request for the file.
enum class Ranges { Honoured, Ignored, ResumedAtStart };

class UrlDownloadTest : public VirtualTimeTest {
protected:
    void SetUp() override {
        VirtualTimeTest::SetUp();
        // mkdtemp rewrites the XXXXXX in place, so pattern then names the created directory; the
        // ASSERT stops SetUp if creation failed.
        char pattern[] = "/tmp/url-download-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Set before any documentPath call so that destination and temporary resolve under this
        // test's root.
        Paths::setHome(root);
        std::filesystem::create_directories(Paths::documentPath("temp"));
        destination = Paths::documentPath("temp/pmap.xml");
        temporary = Paths::documentPath("temp/pmap.xml.temp");
        // Each line is at least 12 bytes (`<p id="0"/>` plus newline), so the body runs to
        // hundreds of kilobytes and the 123457-byte head used below falls well inside it.
        for (int i = 0; i < 30000; ++i) file += "<p id=\"" + std::to_string(i) + "\"/>\n";
        // The lambda calls answer() on each request, so a test can change ranges between downloads
        // without routing again.
        server.route("GET", "/pmap.xml", [this](const lab::RecordedRequest& request) { return answer(request); });
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        VirtualTimeTest::TearDown();
    }

    lab::Answer answer(const lab::RecordedRequest& request) {
        auto range = request.header("Range");
        if (!range || ranges == Ranges::Ignored) return lab::Answer::make(200, file, "application/xml");
        const std::size_t first = std::stoul(range->substr(std::string("bytes=").size()));
        const std::string total = std::to_string(file.size());
        if (first >= file.size()) return lab::Answer::make(416, "").withHeader("Content-Range", "bytes */" + total);
        const std::size_t start = ranges == Ranges::ResumedAtStart ? 0 : first;
        return lab::Answer::make(206, file.substr(start), "application/xml")
            .withHeader("Content-Range", "bytes " + std::to_string(start) + "-" +
                                             std::to_string(file.size() - 1) + "/" + total);
    }

    // A maximum of nullopt leaves the request's default body limit in place. EXPECT rather than
    // ASSERT, so a timeout is recorded and the recorder is still returned.
    DownloadRecorder download(const std::string& path, std::optional<std::size_t> maximum = std::nullopt) {
        DownloadRecorder recorder;
        URLRequest request(server.url(path));
        if (maximum) request.setMaximumBodyLength(*maximum);
        // Declared after recorder, so the download is destroyed before the delegate it points to.
        URLDownload download(request, destination, temporary, &recorder);
        download.start();
        EXPECT_TRUE(spinMainUntil([&] { return recorder.ended(); }));
        return recorder;
    }

    static void write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }
    // Gives nullopt for a missing file, so comparing a missing file with file fails instead of
    // matching an empty string.
    static std::optional<std::string> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string root, destination, temporary, file;
    Ranges ranges = Ranges::Honoured;
    lab::HttpServer server;
};

// Whatever the temporary file holds, the download must end with the full body at the destination
// and the temporary file removed.
TEST_F(UrlDownloadTest, CompleteFileArrivesAtTheDestinationWhateverWasLeftBefore) {
    struct Case {
        const char* name;
        std::optional<std::string> partial;  // what the temporary file holds at the start
        Ranges ranges;
        std::optional<std::string> rangeSent;
        int status;
    };
    // A resumable head, so the expected resume header is "bytes=123457-".
    const std::string head = file.substr(0, 123457);
    const Case cases[] = {
        {"fresh download", std::nullopt, Ranges::Honoured, std::nullopt, 200},
        {"resumed after a partial download", head, Ranges::Honoured, "bytes=123457-", 206},
        {"server ignores the range: starts over", std::string(5000, 'x'), Ranges::Ignored, "bytes=5000-", 200},
        {"partial longer than the file: starts over", file + "tail", Ranges::Honoured,
         "bytes=" + std::to_string(file.size() + 4) + "-", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(destination);
        std::filesystem::remove(temporary);
        if (c.partial) write(temporary, *c.partial);
        ranges = c.ranges;
        // requests[before] is then the first request this case made, even if the download sends
        // more than one.
        const std::size_t before = server.requestCount();

        DownloadRecorder result = download("/pmap.xml");
        EXPECT_EQ(result.events, (std::vector<std::string>{"response", "finish"}));
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.finished->statusCode(), c.status);
        EXPECT_EQ(read(destination), file);
        EXPECT_FALSE(std::filesystem::exists(temporary));

        auto requests = server.requests();
        ASSERT_GT(requests.size(), before);
        // The Range sent always comes from the temporary file's length, even when that length is
        // garbage (5000 x's) or longer than the file (size+4). In that last case a 416 follows,
        // and the expected final status of 200 means another request must fetch the whole body.
        EXPECT_EQ(requests[before].header("Range"), c.rangeSent);
        // Identity encoding keeps body offsets equal to file offsets, which resuming relies on.
        EXPECT_EQ(requests[before].header("Accept-Encoding"), "identity");

        ASSERT_FALSE(result.progress.empty());
        const auto total = static_cast<std::int64_t>(file.size());
        // Even on resume, the last report is (total, total): received counts the bytes already on
        // disk.
        EXPECT_EQ(result.progress.back(), std::make_pair(total, total));
        for (std::size_t i = 1; i < result.progress.size(); ++i)
            EXPECT_GT(result.progress[i].first, result.progress[i - 1].first);
        // On a 206 resume, progress starts beyond the kept head instead of counting from zero.
        if (c.status == 206) {
            EXPECT_GT(result.progress.front().first, static_cast<std::int64_t>(head.size()));
        }
    }
}

// A 404 still finishes normally. A 206 at the wrong offset and a reset connection fail. None of
// the three touches the partial file.
TEST_F(UrlDownloadTest, OtherAnswersLeaveThePartialFileForLater) {
    const std::string partial = file.substr(0, 1000);
    write(temporary, partial);

    server.enqueue("GET", "/gone", lab::Answer::make(404, "no map here"));
    DownloadRecorder missing = download("/gone");
    EXPECT_EQ(missing.events, (std::vector<std::string>{"response", "finish"}));
    EXPECT_EQ(missing.finished->statusCode(), 404);
    // The 404 body is not reported as download progress.
    EXPECT_TRUE(missing.progress.empty());

    ranges = Ranges::ResumedAtStart;
    DownloadRecorder misplaced = download("/pmap.xml");
    // No "response" event: the misplaced 206 fails before the response reaches the delegate.
    EXPECT_EQ(misplaced.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(misplaced.error);
    EXPECT_EQ(misplaced.error->code(), URLError::BadServerResponse);

    // Every try is reset: libcurl sends a request again once when a reused connection drops.
    server.route("GET", "/reset", [](const lab::RecordedRequest&) { return lab::Answer::reset(); });
    DownloadRecorder reset = download("/reset");
    EXPECT_EQ(reset.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(reset.error);
    EXPECT_EQ(reset.error->code(), URLError::NetworkConnectionLost);

    EXPECT_FALSE(std::filesystem::exists(destination));
    // The partial file survives all three downloads byte for byte, ready for a later resume.
    EXPECT_EQ(read(temporary), partial);
}

// The maximum bounds the whole file, resumed part included, whether the server announces the
// length or not; past it nothing of the file is left behind.
TEST_F(UrlDownloadTest, AFileLongerThanTheMaximumFailsAndLeavesNoFile) {
    struct Case {
        const char* name;
        lab::Answer answer;
        std::optional<std::string> partial;
        std::size_t maximum;
        bool finishes;
    };
    const std::string partial = file.substr(0, 1000);
    const std::string total = std::to_string(file.size());
    // Builds a correct 206 for the rest of the file from offset first, with the full length
    // announced.
    const auto rest = [&](std::size_t first) {
        return lab::Answer::make(206, file.substr(first), "application/xml")
            .withHeader("Content-Range",
                        "bytes " + std::to_string(first) + "-" + std::to_string(file.size() - 1) + "/" + total);
    };
    // A never-ending body whose Content-Range starts at 1000, the partial's length, with an
    // unknown total; the status is set afterwards to make it a 206.
    lab::Answer endlessRest = lab::Answer::endless("<p/>\n").withHeader("Content-Range", "bytes 1000-99999999/*");
    endlessRest.status = 206;
    const std::vector<Case> cases = {
        {"announced longer", lab::Answer::make(200, file), std::nullopt, file.size() - 1, false},
        {"no length, without end", lab::Answer::endless("<p/>\n"), std::nullopt, 100000, false},
        {"resumed: the whole file is longer", rest(partial.size()), partial, file.size() - 1, false},
        {"resumed: no length, the rest passes the maximum", endlessRest, partial, 5000, false},
        {"exactly the maximum", lab::Answer::make(200, file), std::nullopt, file.size(), true},
        {"default maximum, without end", lab::Answer::endless("<p/>\n"), std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(destination);
        std::filesystem::remove(temporary);
        if (c.partial) write(temporary, *c.partial);
        server.enqueue("GET", "/capped", c.answer);
        // A maximum of 0 stands for calling download without one, to exercise the default limit.
        const DownloadRecorder result = c.maximum ? download("/capped", c.maximum) : download("/capped");
        if (c.finishes) {
            EXPECT_EQ(result.events, (std::vector<std::string>{"response", "finish"}));
            EXPECT_EQ(read(destination), file);
            continue;
        }
        // Only the last event is checked, since a response may or may not reach the delegate
        // before the limit trips.
        EXPECT_EQ(result.events.back(), "fail");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), URLError::DataLengthExceedsMaximum);
        // Even the partial that existed before the download is removed.
        EXPECT_FALSE(std::filesystem::exists(temporary));
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
}

// A symbolic link at the temporary path is never written through: what it names (a file outside,
// readable to others) is neither resumed from, written nor made owner-only, and the download
// fails without leaving a file at the destination.
TEST_F(UrlDownloadTest, ALinkAtTheTemporaryPathIsNotWrittenThrough) {
    const std::string outside = root + "/outside.txt";
    write(outside, "someone else's");
    std::filesystem::permissions(outside, std::filesystem::perms(0644));
    std::filesystem::create_symlink(outside, temporary);

    const DownloadRecorder result = download("/pmap.xml");
    EXPECT_EQ(result.events, (std::vector<std::string>{"fail"}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), URLError::CannotCreateFile);
    // No Range header: the linked file's length was not used as a resume offset.
    EXPECT_EQ(server.requests().back().header("Range"), std::nullopt);
    EXPECT_EQ(read(outside), "someone else's");
    EXPECT_EQ(std::filesystem::status(outside).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    // The link itself stays in place, neither replaced nor followed.
    EXPECT_TRUE(std::filesystem::is_symlink(temporary));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// Destroying a download mid-transfer must silence its delegate for good.
TEST_F(UrlDownloadTest, DestroyedDownloadReportsNothing) {
    // The server holds this response until release(), so the download is still in flight when it
    // goes out of scope.
    server.enqueue("GET", "/held", lab::Answer::make(200, file).heldUntilRelease());
    DownloadRecorder recorder;
    {
        URLDownload download(URLRequest(server.url("/held")), destination, temporary, &recorder);
        download.start();
        // Waits until the request has reached the server before the scope ends and destroys the
        // download.
        ASSERT_TRUE(spinMainUntil([&] { return server.requestCount() == 1; }));
    }
    server.release();
    DownloadRecorder later = download("/pmap.xml");
    // Another download, an hour of virtual time and a drained loop give any stray callback or
    // timer left by the destroyed download the chance to fire.
    Clock::advance(3600);
    drainMain();
    EXPECT_TRUE(recorder.events.empty());
    // The server and loop still serve a new download normally afterwards.
    EXPECT_EQ(later.events, (std::vector<std::string>{"response", "finish"}));
}

}  // namespace
}  // namespace fnd
