#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// A deployment settings document (JSON) that the lab's fakes fill in with their addresses.
// Keys are given as JSON pointers ("/tls/extraCAFile"); missing objects on the way are created.
class DeploymentSettings {
public:
    DeploymentSettings();
    ~DeploymentSettings();
    DeploymentSettings(DeploymentSettings&&) noexcept;
    DeploymentSettings& operator=(DeploymentSettings&&) noexcept;

    void set(std::string_view pointer, const std::string& value);
    void set(std::string_view pointer, const char* value);
    void set(std::string_view pointer, int value);
    void set(std::string_view pointer, double value);
    void set(std::string_view pointer, bool value);
    // An array of strings.
    void set(std::string_view pointer, const std::vector<std::string>& values);

    // The document, indented.
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
