/*
 * Builds the two benchmark phone books once, in homes under one temporary folder, and switches the
 * reader between them. The constructor loads the deployment settings, writes both books, then
 * selects the 100,000-partner one. use() must run before any lookup, so that the home (where the
 * SSID cache goes) and the shared manager's book are the same size. touch() and leaveListInCache()
 * prepare the two starting states the benchmarks time: a book newer than its cache, or a cache
 * that the last read left.
 */
#include "BenchPhoneBooks.h"

#include "BRQPhoneBookDbManager.h"
#include "BriscaResultCode.h"
#include "PhoneBookBuilder.h"

#include "Bundle.h"
#include "FileIdentity.h"
#include "FileManager.h"
#include "Paths.h"
#include "Settings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The coarse clock ticks every few milliseconds: a second without a tick is a broken clock.
constexpr std::chrono::seconds kCoarseTickLimit{1};

// Writes a phone book of `partners` partners at `path`.
void writePhoneBook(const std::string& path, int partners) {
    seed::PhoneBookBuilder builder;
    for (int i = 0; i < partners; ++i) {
        seed::PhoneBookPartner partner;
        // Names, countries and checking pages repeat every 500, 120 and 1000 rows, so a large book
        // holds few distinct strings in these columns.
        partner.customerName = "Operator " + std::to_string(i % 500);
        partner.countryName = "Country " + std::to_string(i % 120);
        partner.checkingPage = "http://check" + std::to_string(i % 1000) + ".example/online.html";
        partner.checkingPageContent = "ONLINE";
        partner.retailRate = "0.12";
        partner.roamingPriority = std::to_string(i % 5);
        partner.ssid = partnerSSID(i);
        // Blocks only on the rows the benchmarks find; the others are never deciphered.
        if (i == partners / 2 || i == partners / 2 + 1) {
            // For 100,000 partners these are rows 50,000 and 50,001. Row 50,000 is a multiple of
            // kRowsPerPattern, so it carries the pattern "Metro50000-[0-9]+-Zone".
            partner.loginSettings = "CustomerID=5101;UserNamePrefix=BRQ/;UserNameFormat=PREFIX;"
                                    "WISPrLoginParameters=UserName=%s&Password=%s;UserAgent=BriscaRoaming/2.3";
            partner.networkSettings = "Whitelisted=1,SecurityType=WPA2,CheckingPage=http://a.example^OK";
        }
        builder.addPartner(std::move(partner));
    }
    builder.setConfig("PBVersion", "1.0.0");
    std::string error;
    // The book's parent folder is everything before its last '/'. Either failure leaves its
    // message in `error`, and that message becomes the exception.
    if (!fnd::FileManager::createDirectories(path.substr(0, path.rfind('/')), &error) || !builder.write(path, &error))
        throw std::runtime_error(error);
}

}  // namespace

std::string partnerSSID(int index) {
    // Indexes 0, 1000, 2000, ... get a pattern, so 100,000 partners have 100 pattern rows, the
    // last for index 99000.
    if (index % kRowsPerPattern == 0) return "Metro" + std::to_string(index) + "-[0-9]+-Zone";
    char text[32];
    // %07d zero-pads to seven digits, so index 999,999 gives "Partner-0999999", well within 32
    // bytes.
    std::snprintf(text, sizeof text, "Partner-%07d", index);
    return text;
}

BenchPhoneBooks::BenchPhoneBooks() : folder_("roaming-bench") {
    fnd::Settings::load(fnd::Bundle::main().path() + "/deployment.json");
    for (const int partners : {kPartners, kManyPartners}) writePhoneBook(path(partners), partners);
    // Ends with the 100,000-partner book in use.
    use(kPartners);
}

std::string BenchPhoneBooks::home(int partners) const { return folder() + "/home-" + std::to_string(partners); }

std::string BenchPhoneBooks::path(int partners) const { return home(partners) + "/Documents/roamingpb.dat"; }

void BenchPhoneBooks::use(int partners) const {
    // The home comes first, then the book: path() lies inside home(), so both name the same size.
    fnd::Paths::setHome(home(partners));
    BRQPhoneBookDbManager::sharedInstance().initWithDbPath(path(partners));
}

void touch(const std::string& path) {
    // Both times now: a change within the tick of the last read still tells, as the status change
    // time is then not before that read.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) throw std::runtime_error("cannot touch " + path);
}

bool leaveListInCache(const std::string& path) {
    // A path with no identity skips the wait, and the read below alone decides the result.
    if (const auto file = fnd::FileIdentity::of(path)) {
        const auto limit = std::chrono::steady_clock::now() + kCoarseTickLimit;
        // Yields until the coarse clock has moved past the book's last change. The one-second
        // limit turns a clock that never moves into an exception instead of an endless loop.
        while (!file->changedBefore(fnd::FileIdentity::coarseNow())) {
            if (std::chrono::steady_clock::now() >= limit)
                throw std::runtime_error("the coarse clock did not pass the last change of " + path + " within a second");
            std::this_thread::yield();
        }
    }
    std::vector<std::string> values;
    // Only the result code matters. The values are dropped, and the read is kept for what it
    // leaves in the cache.
    return BRQPhoneBookDbManager::sharedInstance().getAllValues(&values, "SSID") == BriscaResultCode::Success;
}
