#pragma once

#include <string>

namespace lab {

class DeploymentSettings;

// One fake peer of the lab, serving from construction until destruction. It tells the system
// where to find it through the deployment settings it contributes.
class Fake {
public:
    virtual ~Fake() = default;

    virtual std::string name() const = 0;
    virtual void addSettings(DeploymentSettings& settings) const = 0;
};

} // namespace lab
