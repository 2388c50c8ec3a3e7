/*
 * Tests the about screen, pushed on a navigation stack over a plain root. Each test fixes the
 * network facts through the Interfaces override and sets device values such as the advertising
 * identifier, system version or model, then opens the screen. It then reads the table's cells, the
 * alert on top or the URLs the application opened. Facts are read when the screen is made, so any
 * facts a test needs must be set before open(). Two parameterised suites cover the byte counters
 * at size boundaries and the call button across device models.
 */
#include "StackTest.h"

#include "AboutViewController.h"
#include "Bundle.h"
#include "Device.h"
#include "IdentifierAddition.h"
#include "Interfaces.h"
#include "Label.h"
#include "Settings.h"
#include "TableView.h"

#include <cstdint>
#include <optional>

namespace screen_test {
namespace {

class AboutTest : public StackTest {
protected:
    // The screen and the stack go before the facts override is cleared, and the override is
    // cleared last so no test's facts reach the next one.
    void TearDown() override {
        screen.reset();
        StackTest::TearDown();
        net::Interfaces::setFactsOverride(std::nullopt);
    }
    void open() {
        screen = std::make_shared<AboutViewController>();
        push(screen);
    }
    // The table is reached by an unchecked static_cast of the view's first subview, so this relies
    // on the table being added first.
    ui::TableView& table() { return *static_cast<ui::TableView*>(screen->view()->subviews().front().get()); }
    // Either a missing cell or a cell without a detail label yields "(no cell)". A wrong row then
    // fails the equality check with a readable value instead of dereferencing null.
    std::string detail(int section, int row) {
        ui::TableViewCell* cell = table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string("(no cell)");
    }
    std::string label(int section, int row) {
        ui::TableViewCell* cell = table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
        return cell ? cell->textLabel().text() : std::string("(no cell)");
    }
    // The link is always up. ip or mac may be nullopt to show a missing value; in is the received
    // count and out the sent one.
    static void setFacts(std::optional<std::string> ip, std::optional<std::string> mac, std::uint32_t in,
                         std::uint32_t out) {
        net::InterfaceFacts facts;
        facts.ipv4 = std::move(ip);
        facts.mac = std::move(mac);
        facts.hasLink = true;
        facts.receivedBytes = in;
        facts.sentBytes = out;
        net::Interfaces::setFactsOverride(facts);
    }

    std::shared_ptr<AboutViewController> screen;
};

// Sent 20480 bytes shows as 20480/1024 = "20.00KB". Received 4096 stays in bytes as "4096.00B",
// since values up to 10240 are shown in bytes. The UDID row shows the identifier's first 6
// characters and the IDFA row its first 8.
TEST_F(AboutTest, ShowsTheDeviceFactsReadWhenTheScreenWasMade) {
    setFacts("192.168.8.23", "02:1a:2b:3c:4d:5e", 4096, 20480);
    ui::Device::currentDevice().setAdvertisingIdentifier("6D92078A-8246-4BA4-AE5B-76104861E7DC");
    open();
    // Facts that change later are not shown.
    setFacts("10.0.0.1", "02:00:00:00:00:01", 1, 1);
    settle();

    EXPECT_EQ(screen->title(), "关于");
    ASSERT_EQ(table().numberOfRowsInSection(0), 5);
    const std::string identifier = IdentifierAddition::uniqueDeviceIdentifier().value();
    EXPECT_EQ(label(0, 0), "UDID");
    EXPECT_EQ(detail(0, 0), identifier.substr(0, 6));
    EXPECT_EQ(detail(0, 1), "192.168.8.23");
    EXPECT_EQ(detail(0, 2), "02:1a:2b:3c:4d:5e");
    EXPECT_EQ(label(0, 3), "程序版本");
    EXPECT_EQ(detail(0, 3), fnd::Bundle::main().infoString("CFBundleShortVersionString"));
    EXPECT_EQ(label(0, 4), "IDFA");
    EXPECT_EQ(detail(0, 4), "6D92078A");
    EXPECT_EQ(label(1, 0), "发送数据");
    EXPECT_EQ(detail(1, 0), "20.00KB");
    EXPECT_EQ(label(1, 1), "接收数据");
    EXPECT_EQ(detail(1, 1), "4096.00B");
    EXPECT_EQ(label(3, 0), fnd::Settings::shared().string("service.aboutNotice"));
}

// One counter case: the name for the test, the value fed as both sent and received bytes, and the
// text expected in both rows.
struct Counter {
    const char* name;
    std::uint32_t bytes;
    const char* shown;
};

// Lets gtest print a case by its name alone.
void PrintTo(const Counter& c, std::ostream* os) { *os << c.name; }

class AboutCounterTest : public AboutTest, public ::testing::WithParamInterface<Counter> {};

// The counters are the interface's unsigned ones: past 2 GiB they stay positive sizes.
TEST_P(AboutCounterTest, CountersAreShownAsUnsignedSizes) {
    setFacts("192.168.8.23", std::nullopt, GetParam().bytes, GetParam().bytes);
    open();
    EXPECT_EQ(screen->inBytes(), GetParam().bytes);
    EXPECT_EQ(detail(1, 0), GetParam().shown);
    EXPECT_EQ(detail(1, 1), GetParam().shown);
}

// Boundaries: 10240 still prints in bytes, while 10241/1024 ≈ 10.0009 gives "10.00KB".
// 2147483648/1048576 = 2048 exactly. 4294967295/1048576 ≈ 4095.999999 rounds to "4096.00MB".
INSTANTIATE_TEST_SUITE_P(Sizes, AboutCounterTest,
                         ::testing::Values(Counter{"Zero", 0, "0.00B"}, Counter{"Limit", 10240, "10240.00B"},
                                           Counter{"Kilo", 10241, "10.00KB"},
                                           Counter{"JustPast2GiB", 2147483648u, "2048.00MB"},
                                           Counter{"Largest", 4294967295u, "4096.00MB"}),
                         [](const ::testing::TestParamInfo<Counter>& info) { return std::string(info.param.name); });

// Default facts carry no address and no MAC, giving empty detail texts, and counters that print as
// "0.00B".
TEST_F(AboutTest, MissingFactsLeaveTheRowsEmpty) {
    net::Interfaces::setFactsOverride(net::InterfaceFacts{});
    open();
    EXPECT_EQ(detail(0, 1), "");
    EXPECT_EQ(detail(0, 2), "");
    EXPECT_EQ(detail(1, 0), "0.00B");
    EXPECT_EQ(detail(1, 1), "0.00B");
}

// With system version 5.1 the IDFA row is left out, so section 0 has four rows instead of five.
TEST_F(AboutTest, BelowSystemVersion6ThereIsNoAdvertisingRow) {
    ui::Device::currentDevice().setSystemVersion("5.1");
    open();
    EXPECT_EQ(table().numberOfRowsInSection(0), 4);
}

// selectRow takes (row, section): rows 0 and 4 hold the shortened UDID and IDFA, and row 1, the IP
// address, opens no alert.
TEST_F(AboutTest, TappingTheShortIdentifiersShowsThemWhole) {
    ui::Device::currentDevice().setAdvertisingIdentifier("6D92078A-8246-4BA4-AE5B-76104861E7DC");
    open();
    driver.selectRow(0, 0);
    EXPECT_EQ(alertText(), "提示|" + IdentifierAddition::uniqueDeviceIdentifier().value() + "|关闭");
    driver.pressAlertButton("关闭");
    driver.selectRow(4, 0);
    EXPECT_EQ(alertText(), "提示|6D92078A-8246-4BA4-AE5B-76104861E7DC|关闭");
    driver.pressAlertButton("关闭");
    driver.selectRow(1, 0);
    EXPECT_EQ(alert(), nullptr);
}

struct Caller {
    const char* model;
    bool calls;
};

void PrintTo(const Caller& c, std::ostream* os) { *os << c.model; }

class AboutCallTest : public AboutTest, public ::testing::WithParamInterface<Caller> {};

// Only the "iPhone" model opens a tel: URL. The other models, the simulator included, open nothing
// and get an alert instead.
TEST_P(AboutCallTest, TheCallButtonDialsTheHotlineOnlyOnAPhone) {
    ui::Device::currentDevice().setModel(GetParam().model);
    open();
    driver.tap("#callForHelp");
    const auto& opened = ui::Application::sharedApplication().openedURLs();
    if (GetParam().calls) {
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), "tel:" + fnd::Settings::shared().string("service.hotline"));
        EXPECT_EQ(alert(), nullptr);
    } else {
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(alertText(), "提示|当前设备不支持电话功能.|OK");
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AboutCallTest,
                         ::testing::Values(Caller{"iPhone", true}, Caller{"iPod touch", false}, Caller{"iPad", false},
                                           Caller{"iPhone Simulator", false}),
                         [](const ::testing::TestParamInfo<Caller>& info) {
                             // gtest names allow only letters, digits and underscores, so only
                             // alphanumerics are kept; "iPod touch" becomes "iPodtouch".
                             std::string name;
                             for (const char c : std::string(info.param.model))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

// Going back leaves only the plain root screen on the stack.
TEST_F(AboutTest, TheBackButtonPopsTheScreen) {
    open();
    driver.goBack();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace screen_test
