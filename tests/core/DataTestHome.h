#pragma once

#include "Paths.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace core_test {

// A fresh container root for one test (user defaults included), removed when the test ends.
class DataTestHome {
public:
    DataTestHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "core-data-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        fnd::Paths::setHome(root_);
        fnd::UserDefaults::resetStandard();
    }
    ~DataTestHome() {
        fnd::Paths::setHome("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    DataTestHome(const DataTestHome&) = delete;
    DataTestHome& operator=(const DataTestHome&) = delete;

    const std::string& root() const { return root_; }
    std::string documents(const std::string& name) const { return fnd::Paths::documentPath(name); }

private:
    std::string root_;
};

}  // namespace core_test
