#pragma once

#include "TemporaryFolder.h"

#include <string>

constexpr int kPartners = 100'000;
constexpr int kManyPartners = 1'000'000;
constexpr int kRowsPerPattern = 1'000;  // one partner in a thousand names its SSIDs by a pattern

// The SSID of partner `index` ("Partner-0000042"); a partner whose index is a multiple of
// kRowsPerPattern has a pattern instead ("Metro42000-[0-9]+-Zone").
std::string partnerSSID(int index);

// A phone book of 100,000 and one of 1,000,000 partners, each as "roamingpb.dat" in the Documents
// folder of a container root of its own (where its SSID cache goes too), all in one temporary
// folder removed with the object. Making them loads the deployment settings of the build's bundle.
class BenchPhoneBooks {
public:
    BenchPhoneBooks();

    const std::string& folder() const { return folder_.path(); }
    std::string home(int partners) const;
    std::string path(int partners) const;

    // Makes the book of `partners` partners and its home the ones in use, and points the reader at
    // the book afresh, as the library's set-up does.
    void use(int partners) const;

private:
    benchfloor::TemporaryFolder folder_;
};

// Gives the book the modification time now, as a replaced book has: its cached list and its index
// no longer stand for it.
void touch(const std::string& path);

// Waits until the book at `path` last changed before now, then reads its SSID list through the
// phone book in use, which keeps it in the SSID cache: what a launch finds that the launch before
// left. False when the list could not be read; throws std::runtime_error when the coarse clock
// does not pass the book's last change within a second (it ticks every few milliseconds).
bool leaveListInCache(const std::string& path);
