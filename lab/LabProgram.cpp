#include "LabProgram.h"

#include "FakeCatalog.h"
#include "HotspotDatabase.h"
#include "Lab.h"
#include "LabCA.h"
#include "RoamingSeed.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace lab {

namespace {

constexpr const char* kUsage =
    "usage: tivoro-lab [--settings-out FILE] [--documents DIR] [--points-history N] [--hotspots N]\n"
    "                  [--exit-on-stdin-close]\n"
    "  Starts the lab's fake servers on 127.0.0.1 and prints the deployment settings that point\n"
    "  at them and put the device among the hotspot database's hotspots (or writes them to FILE),\n"
    "  then serves until SIGINT/SIGTERM.\n"
    "  --settings-out FILE      write the settings to FILE (replaced atomically) instead of stdout\n"
    "  --documents DIR          write the roaming phone book and configuration store for the lab\n"
    "                           into DIR, the Documents folder of the application's home\n"
    "  --points-history N       every points history the service sends ends with N entries older\n"
    "                           than the account's own (a long history)\n"
    "  --hotspots N             the hotspot database holds N hotspots, packed around the device\n"
    "                           so that the map located on it (0.01 degrees) shows them all\n"
    "  --exit-on-stdin-close    also stop when standard input reaches its end\n";

// The square the packed hotspots fill: inside the 0.01 degrees the located map shows.
constexpr double kPackedSpan = 0.008;

// A count of up to nine digits.
bool isCount(const std::string& text)
{
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

bool LabProgram::parse(const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--settings-out" && i + 1 < arguments.size())
            settingsOut_ = arguments[++i];
        else if (argument == "--documents" && i + 1 < arguments.size())
            documents_ = arguments[++i];
        else if (argument == "--points-history" && i + 1 < arguments.size() && isCount(arguments[i + 1]))
            olderPointsEntries_ = std::stoi(arguments[++i]);
        else if (argument == "--hotspots" && i + 1 < arguments.size() && isCount(arguments[i + 1]))
            hotspots_ = std::stoi(arguments[++i]);
        else if (argument == "--exit-on-stdin-close")
            exitOnStdinClose_ = true;
        else if (argument == "--help" || argument == "-h")
            help_ = true;
        else
            return false;
    }
    return true;
}

void LabProgram::writeSettings(const std::string& text) const
{
    if (settingsOut_.empty()) {
        std::cout << text << std::flush;
        return;
    }
    const std::string partial = settingsOut_ + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << text;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, settingsOut_);
    std::cerr << "tivoro-lab: settings written to " << settingsOut_ << "\n";
}

void LabProgram::writeDocuments(const Lab& lab) const
{
    // The phone book's cipher reads its key filler from this process's settings: the bundle's.
    for (const auto& fake : lab.fakes()) {
        if (const auto* seed = dynamic_cast<const RoamingSeed*>(fake.get())) {
            std::string error;
            if (!seed->write(documents_, &error))
                throw std::runtime_error("cannot write the roaming databases: " + error);
        }
    }
    std::cerr << "tivoro-lab: roaming databases written to " << documents_ << "\n";
}

void LabProgram::packHotspots(const Lab& lab, int count)
{
    for (const auto& fake : lab.fakes()) {
        if (auto* database = dynamic_cast<HotspotDatabase*>(fake.get()))
            database->setHotspots(HotspotDatabase::hotspotsWithin(HotspotDatabase::kDefaultLatitude,
                                                                  HotspotDatabase::kDefaultLongitude, count,
                                                                  kPackedSpan));
    }
}

void LabProgram::waitForTheEnd(int signals) const
{
    pollfd watched[2] = {{signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t count = exitOnStdinClose_ ? 2 : 1;
    while (true) {
        if (poll(watched, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("waiting for a signal failed");
        }
        if (watched[0].revents) {
            signalfd_siginfo received{};
            if (read(signals, &received, sizeof received) == sizeof received)
                std::cerr << "tivoro-lab: stopping on " << strsignal(static_cast<int>(received.ssi_signo)) << "\n";
            return;
        }
        if (count == 2 && watched[1].revents) {
            char buffer[4096];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                std::cerr << "tivoro-lab: stopping, standard input closed\n";
                return;
            }
        }
    }
}

int LabProgram::run(const std::vector<std::string>& arguments)
{
    if (!parse(arguments)) {
        std::cerr << kUsage;
        return 2;
    }
    if (help_) {
        std::cout << kUsage;
        return 0;
    }
    // Blocked before any server thread starts, so that only the signal descriptor sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signals < 0)
        throw std::runtime_error("cannot watch for signals");

    LabCA ca;
    Lab lab(ca);
    FakeCatalog::startAll(lab, olderPointsEntries_);
    if (hotspots_)
        packHotspots(lab, *hotspots_);
    DeploymentSettings deployment = lab.settings();
    // The device stands in the middle of the hotspots the database starts with, so that the
    // hotspot map finds them around it.
    deployment.set("/location/latitude", HotspotDatabase::kDefaultLatitude);
    deployment.set("/location/longitude", HotspotDatabase::kDefaultLongitude);
    const std::string settings = deployment.text();
    if (!documents_.empty())
        writeDocuments(lab);
    writeSettings(settings);
    waitForTheEnd(signals);
    close(signals);
    return 0;
}

} // namespace lab
