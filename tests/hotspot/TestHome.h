#pragma once

#include "Paths.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace hotspot_test {

// A fresh container root for one test (user defaults and keychain included), removed at the end.
class TestHome {
public:
    TestHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hotspot-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
        fnd::Paths::setHome(root_);
        fnd::UserDefaults::resetStandard();
    }
    ~TestHome() {
        fnd::Paths::setHome("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::string& root() const { return root_; }
    std::string documents(const std::string& name) const { return fnd::Paths::documentPath(name); }

private:
    std::string root_;
};

}  // namespace hotspot_test
