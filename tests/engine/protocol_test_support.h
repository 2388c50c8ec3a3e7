#pragma once

// Helpers of the management-protocol and upgrade tests: recorders of the protocol client's
// reports, the downloader's reports and the upgrade controller's events, and reading files back.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MFileDownloadObserver.h"
#include "MProtocolObserver.h"

namespace engine_test {

// Records the protocol client's reports as "<state>:<result>".
class ProtocolRecorder : public MProtocolObserver {
public:
    std::vector<std::string> reports;
    // Called after each report (the client's callback is still running).
    std::function<void()> afterReport;

    void OnProtocolNotify(TOperationState state, int result) override
    {
        reports.push_back(std::to_string(state) + ":" + std::to_string(result));
        if (afterReport) afterReport();
    }
};

// Records a downloader's reports as "begin:<code>", "progress:<percent>:<type>",
// "completed:<type>", "error:<error>:<type>".
class DownloadRecorder : public MFileDownloadObserver {
public:
    std::vector<std::string> events;
    std::vector<int> percents;

    void OnBeginDownload(int code) override { events.push_back("begin:" + std::to_string(code)); }
    void OnDownloadNotify(int percent, int type) override
    {
        percents.push_back(percent);
        events.push_back("progress:" + std::to_string(percent) + ":" + std::to_string(type));
    }
    void OnDownloadCompleted(int type) override { events.push_back("completed:" + std::to_string(type)); }
    void OnDownloadError(int error, int type) override
    {
        events.push_back("error:" + std::to_string(error) + ":" + std::to_string(type));
    }

    bool ended() const
    {
        return !events.empty() && (events.back().rfind("completed:", 0) == 0 || events.back().rfind("error:", 0) == 0);
    }
    // The events without the progress reports.
    std::vector<std::string> milestones() const
    {
        std::vector<std::string> result;
        for (const std::string& e : events) {
            if (e.rfind("progress:", 0) != 0) result.push_back(e);
        }
        return result;
    }
};

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

// Percent reports that never go back and end at 100.
inline ::testing::AssertionResult risingToHundred(const std::vector<int>& percents)
{
    if (percents.empty()) return ::testing::AssertionFailure() << "no progress reports";
    for (std::size_t i = 0; i < percents.size(); ++i) {
        if (percents[i] < 0 || percents[i] > 100 || (i > 0 && percents[i] < percents[i - 1]))
            return ::testing::AssertionFailure() << "report " << i << " is " << percents[i];
    }
    if (percents.back() != 100) return ::testing::AssertionFailure() << "last report " << percents.back();
    return ::testing::AssertionSuccess();
}

}  // namespace engine_test
