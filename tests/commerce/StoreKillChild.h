#pragma once

#include "CommerceTest.h"

#include "CBStore.h"
#include "CBiOSStoreManager.h"

#include "AccountConfigUtil.h"
#include "LoginAccountUtil.h"

#include "Paths.h"
#include "Settings.h"
#include "UserDefaults.h"

#include "PaymentQueue.h"

#include "LoopSpin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace commerce_test {

// The settings of the parent's lab, in the home a kill test shares with its child.
inline constexpr const char* kLabSettingsFile = "lab-settings.json";

// A new launch on the current home as far as the store's roads go: no caches, and the store
// listened to anew, which delivers the transactions it did not see finished again on the next pass
// of the main loop.
inline void launchTheStore() {
    fnd::UserDefaults::resetStandard();
    AccountConfigUtil::resetCache();
    LoginAccountUtil::resetCache();
    CBiOSStoreManager::sharedInstance().releaseStore();
    store::PaymentQueue::defaultQueue().reset();
    CBStore::sharedInstance().initialStore();
}

// Buys `product` and answers the store's sheet "购买": the road goes on until the card came (or
// the lab holds an exchange).
inline void buyInTheStore(const std::string& product) {
    CBStore::sharedInstance().buy(product);
    ASSERT_TRUE(test_support::spinUntil([] { return store::PaymentQueue::defaultQueue().sheet() != nullptr; }));
    ui::Driver().pressAlertButton("购买");
    test_support::serveReady();
}

// The child side of a kill test of the store's roads (test_support::ChildTest): a launch on the
// home the parent names in the variable `homeVariable`, with the lab settings the parent wrote
// there (kLabSettingsFile). Skipped when the variable is not set: the test runs only as a child.
class StoreKillChild : public CommerceTest {
protected:
    explicit StoreKillChild(const char* homeVariable) : homeVariable_(homeVariable) {}

    void SetUp() override {
        const char* shared = std::getenv(homeVariable_);
        if (shared == nullptr) GTEST_SKIP() << "runs only as the child of a kill test";
        fnd::Paths::setHome(shared);
        CommerceTest::SetUp();
        fnd::Settings::overlay(std::string(shared) + "/" + kLabSettingsFile);
        launchTheStore();
    }

private:
    const char* homeVariable_;
};

}  // namespace commerce_test
