#pragma once

#include <filesystem>
#include <system_error>

namespace test_support {

// A folder a test needs where a shared instance keeps it, which may lie outside the test's own
// home: a shared instance keeps the path it was made with, in the home of the process's first
// test. The folder is made with the folders missing above it; when the object goes, the outermost
// folder it made (or the folder itself, when it was there already) is removed with all it holds.
class MadeFolder {
public:
    explicit MadeFolder(const std::filesystem::path& path) : outermost_(path)
    {
        for (std::filesystem::path above = path.parent_path();
             !above.empty() && above != above.root_path() && !std::filesystem::exists(above);
             above = above.parent_path())
            outermost_ = above;
        std::filesystem::create_directories(path);
    }
    ~MadeFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(outermost_, ignored);
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

private:
    std::filesystem::path outermost_;
};

}  // namespace test_support
