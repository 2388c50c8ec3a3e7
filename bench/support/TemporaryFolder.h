#pragma once

#include <string>

namespace benchfloor {

// A fresh folder under $TMPDIR for what a bench writes (a container root, a phone book), removed
// with everything in it when the object goes. A bench makes it in main (or in an object main
// owns), so that a failed run, an early return or an exception out of the benchmarks removes it
// too; a function-local static would be left behind by whatever ends the process before exit.
class TemporaryFolder {
public:
    // `prefix` starts the folder's name. Throws std::runtime_error when it cannot be made.
    explicit TemporaryFolder(const std::string& prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace benchfloor
