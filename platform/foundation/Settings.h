#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fnd {

// A key the deployment settings do not hold, or hold with another type.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deployment settings: a JSON object of hosts, ports, keys and numbers. The shared instance reads
// "deployment.json" from the bundle unless load() named another file (the --deployment option).
// Keys may be dotted paths into nested objects ("service.host"). The shared instance, made by the
// first shared(), load(), loadText() or overlay(), names the TLS clients' extra CA file under
// "tls.extraCAFile" from then on (TlsTrust's shared source): a TLS client set up before it exists
// trusts the system store alone. The program makes it at its start (ui::ApplicationMain reads the
// device settings before anything connects); a host of the engine alone never does.
class Settings {
public:
    static Settings& shared();

    // Replaces the shared settings with the file at `path`; throws SettingsError when it cannot be
    // read or is not a JSON object.
    static void load(const std::string& path);
    // Replaces the shared settings with the given JSON text (tests and the lab).
    static void loadText(const std::string& jsonText);
    // Lays the file at `path` over the shared settings: its objects merge into those already there
    // and its other values replace theirs, so a file that moves hosts and ports (the lab's) keeps
    // the bundle's keys. Throws SettingsError like load(), leaving the settings as they were.
    static void overlay(const std::string& path);

    bool has(const std::string& key) const;
    std::string string(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double real(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::vector<std::string> strings(const std::string& key) const;
    // The value under `key` as JSON text (for objects handed on whole).
    std::string json(const std::string& key) const;

    std::string stringOr(const std::string& key, const std::string& fallback) const;
    std::int64_t integerOr(const std::string& key, std::int64_t fallback) const;

    Settings();
    ~Settings();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
