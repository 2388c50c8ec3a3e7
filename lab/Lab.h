#pragma once

#include "DeploymentSettings.h"
#include "Fake.h"

#include <memory>
#include <vector>

namespace lab {

class LabCA;
class HttpServer;

// The running fakes of one lab and the deployment settings that point the system at them.
class Lab {
public:
    explicit Lab(const LabCA& ca);
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    const LabCA& ca() const;
    void add(std::unique_ptr<Fake> fake);
    const std::vector<std::unique_ptr<Fake>>& fakes() const;

    // "tls"/"extraCAFile" naming the lab's CA, plus what every fake contributes.
    DeploymentSettings settings() const;

    // Writes the host, port and base URL of `server` under the JSON pointer `pointer`.
    static void describe(DeploymentSettings& settings, const std::string& pointer, const HttpServer& server);

private:
    const LabCA& ca_;
    std::vector<std::unique_ptr<Fake>> fakes_;
};

} // namespace lab
