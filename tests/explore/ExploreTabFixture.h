#pragma once

#include "ExploreTest.h"

#include "ExploreContentHandler.h"

#include "ExploreViewController.h"
#include "NavigationController.h"
#include "UserDefaults.h"

#include <memory>

namespace explore_test {

// The Explore tab in its navigation controller against the lab's "tan.suo"; a test's observers
// (registered with `this`) and the pages' icon and banner downloads end with the test.
class ExploreTabFixture : public ExploreTest {
protected:
    ExploreTabFixture() : content(ownService, tracking) { content.setSumPoints(120); }

    void TearDown() override;

    // Shows the tab and waits for its "tan.suo" exchange to end.
    void open();
    void waitForDownloads();
    static fnd::UserDefaults& defaults() { return fnd::UserDefaults::standardUserDefaults(); }

    lab::ExploreContentHandler content;
    std::shared_ptr<ExploreViewController> screen;
    std::shared_ptr<ui::NavigationController> navigation;
};

}  // namespace explore_test
