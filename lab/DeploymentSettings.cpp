#include "DeploymentSettings.h"

#include <nlohmann/json.hpp>

namespace lab {

struct DeploymentSettings::Impl {
    nlohmann::json document = nlohmann::json::object();

    nlohmann::json& at(std::string_view pointer) { return document[nlohmann::json::json_pointer(std::string(pointer))]; }
};

DeploymentSettings::DeploymentSettings()
    : impl_(std::make_unique<Impl>())
{
}

DeploymentSettings::~DeploymentSettings() = default;
DeploymentSettings::DeploymentSettings(DeploymentSettings&&) noexcept = default;
DeploymentSettings& DeploymentSettings::operator=(DeploymentSettings&&) noexcept = default;

void DeploymentSettings::set(std::string_view pointer, const std::string& value) { impl_->at(pointer) = value; }
void DeploymentSettings::set(std::string_view pointer, const char* value) { impl_->at(pointer) = std::string(value); }
void DeploymentSettings::set(std::string_view pointer, int value) { impl_->at(pointer) = value; }
void DeploymentSettings::set(std::string_view pointer, double value) { impl_->at(pointer) = value; }
void DeploymentSettings::set(std::string_view pointer, bool value) { impl_->at(pointer) = value; }

void DeploymentSettings::set(std::string_view pointer, const std::vector<std::string>& values) { impl_->at(pointer) = values; }

std::string DeploymentSettings::text() const
{
    return impl_->document.dump(2) + "\n";
}

} // namespace lab
