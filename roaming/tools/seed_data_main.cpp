// Builds the bundle's roaming databases from their readable sources:
//   roaming_seed_data DEPLOYMENT.json phonebook SOURCE.json roamingpb.dat
//   roaming_seed_data DEPLOYMENT.json config SOURCE.json roamingcfg.dat
// The deployment settings give the 3DES key filler with which the protected fields are enciphered.

#include "ConfigStoreBuilder.h"
#include "FileManager.h"
#include "PhoneBookBuilder.h"
#include "Settings.h"

#include <cstdio>
#include <string>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "roaming_seed_data: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: roaming_seed_data DEPLOYMENT.json phonebook|config SOURCE.json OUTPUT");
    const std::string kind = argv[2];
    try {
        fnd::Settings::load(argv[1]);
    } catch (const fnd::SettingsError& failure) {
        return fail(failure.what());
    }
    std::string error;
    const std::optional<std::string> source = fnd::FileManager::readFile(argv[3], &error);
    if (!source) return fail(error);

    if (kind == "phonebook") {
        auto builder = seed::PhoneBookBuilder::fromJson(*source, &error);
        if (!builder || !builder->write(argv[4], &error)) return fail(error);
        return 0;
    }
    if (kind == "config") {
        auto builder = seed::ConfigStoreBuilder::fromJson(*source, &error);
        if (!builder || !builder->write(argv[4], &error)) return fail(error);
        return 0;
    }
    return fail("unknown kind " + kind + " (phonebook or config)");
}
