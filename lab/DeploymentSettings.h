#pragma once

#include <memory>
#include <string>
#include <string_view>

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
    void set(std::string_view pointer, bool value);

    // The document, indented.
    std::string text() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace lab
