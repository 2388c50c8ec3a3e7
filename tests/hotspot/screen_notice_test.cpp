/*
 * Tests the notices list screen against a notices property-list file written before the list
 * opens. Each test stores records through storeNotices, then openList shows a NoticeViewController
 * inside a navigation controller as the window's root. The test drives it with the fixture's
 * driver and checks the table rows, the cell images, the files on disk and the alerts. TearDown
 * releases the list and its navigation controller before ScreenTest::TearDown runs.
 */
#include "screen_fixture.h"

#include "AlertMessages.h"
#include "DescriptorsUsedUp.h"
#include "NotWrittenAnnouncements.h"

#include "CreditsRuleViewController.h"
#include "FileManager.h"
#include "ImageView.h"
#include "NoticeManager.h"
#include "NoticeViewController.h"
#include "PropertyList.h"
#include "TableView.h"

#include <vector>

namespace screen_test {
namespace {

class NoticesListTest : public ScreenTest {
protected:
    void TearDown() override {
        list.reset();
        navigation.reset();
        ScreenTest::TearDown();
    }
    static void storeNotices(const fnd::Value::Array& notices) {
        ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::GetNoticeFileName(), fnd::Value(notices)));
    }
    // The content is "内容" followed by the id, so id "9" gives "内容9", the text the screen checks
    // look for. The url key is set only for a non-empty url.
    static fnd::Value notice(const std::string& id, const std::string& title, const std::string& url = {}) {
        fnd::Value record = fnd::Value::dictionary({{"id", id}, {"title", title}, {"content", "内容" + id}});
        if (!url.empty()) record.set("url", url);
        return record;
    }
    void openList() {
        list = std::make_shared<NoticeViewController>();
        navigation = std::make_shared<ui::NavigationController>(list);
        show(navigation);
    }
    ui::TableView& table() { return list->tableView(); }
    // Returns the name of the row's cell image, or an empty string when the cell has no image.
    std::string imageOf(int row) {
        const auto& image = table().cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0))->imageView().image();
        return image ? image->name() : std::string();
    }
    // Returns a default Value when the file is missing or cannot be read, so comparisons fail
    // rather than throw.
    static fnd::Value stored(const std::string& path) { return fnd::PropertyList::readFile(path).value_or(fnd::Value()); }

    std::shared_ptr<NoticeViewController> list;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(NoticesListTest, WithoutNoticesTheEmptyPictureShowsAndEditingIsOff) {
    openList();
    EXPECT_EQ(list->title(), "公告");
    EXPECT_NE(list->view()->viewWithTag(NoticeViewController::kEmptyPictureTag), nullptr);
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
}

// A notices file that cannot be read shows as an empty list, and the person is told where it went.
TEST_F(NoticesListTest, AnUnreadableNoticesFileIsToldOfAsTheListOpens) {
    // The truncated XML cannot be parsed. settle serves what is due on the main loop before the
    // alert messages are read.
    ASSERT_TRUE(fnd::FileManager::writeAtomically(NoticeManager::GetNoticeFileName(), "<plist><array><dict>"));
    openList();
    settle();
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    EXPECT_NE(list->view()->viewWithTag(NoticeViewController::kEmptyPictureTag), nullptr);
    EXPECT_EQ(test_support::alertMessages(),
              std::vector<std::string>{"公告无法读取，原文件 notice.plist 已另存为 notice.plist.unreadable"});
}

TEST_F(NoticesListTest, OpeningANoticeMarksItReadAndOpensItsPage) {
    storeNotices({notice("9", "新功能"), notice("4", "活动", "http://example.invalid/a")});
    openList();
    ASSERT_EQ(table().numberOfRowsInSection(0), 2);
    // An unread notice shows noticeimage_02.png, and selecting it switches the image to
    // noticeimage_01.png.
    EXPECT_EQ(imageOf(0), "noticeimage_02.png");
    EXPECT_NE(driver.screen().find("0) (img 未读)  新功能  内容9"), std::string::npos);

    driver.selectRow(0);
    EXPECT_EQ(imageOf(0), "noticeimage_01.png");
    EXPECT_NE(driver.screen().find("0) (img 已读)  新功能  内容9"), std::string::npos);
    EXPECT_EQ(stored(NoticeManager::GetNoticeFileName())[0]["isread"], fnd::Value("YES"));
    // Row 0 has no url, so selecting it only marks it read and pushes nothing. Row 1 has a url, so
    // it pushes a page for that url.
    EXPECT_EQ(navigation->topViewController(), list.get());

    driver.selectRow(1);
    auto* page = dynamic_cast<CreditsRuleViewController*>(navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->url(), "http://example.invalid/a");
}

TEST_F(NoticesListTest, DeletingTheLastNoticeRemembersItsIdAndTurnsEditingOff) {
    storeNotices({notice("5", "唯一")});
    openList();
    driver.tap("编辑");
    ASSERT_TRUE(table().isEditing());
    EXPECT_EQ(driver.deleteRow(0), "删除");

    EXPECT_EQ(table().numberOfRowsInSection(0), 0);
    EXPECT_EQ(stored(NoticeManager::GetNoticeFileName()), fnd::Value::array());
    // The deleted id goes to its own file, which is why isNoticeSaved("5") still holds once the
    // notice is gone.
    EXPECT_EQ(stored(NoticeManager::deleteNoticesFile()), fnd::Value::array({"5"}));
    EXPECT_FALSE(table().isEditing());
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_TRUE(NoticeManager().isNoticeSaved("5"));
}

// A deletion whose list of deleted notices could not be read for now is not written over that list,
// and that is announced for the person to hear of.
TEST_F(NoticesListTest, ADeletionTheDeletedListCannotTakeForNowIsAnnounced) {
    storeNotices({notice("5", "唯一")});
    ASSERT_TRUE(fnd::PropertyList::writeFile(NoticeManager::deleteNoticesFile(), fnd::Value::array({"3"})));
    openList();
    driver.tap("编辑");
    // The announcement watch is made before the descriptors are used up, and it stays in scope to
    // collect what the deletion announces.
    test_support::NotWrittenAnnouncements notWritten;
    {
        const test_support::DescriptorsUsedUp noneLeft;
        EXPECT_EQ(driver.deleteRow(0), "删除");
    }
    // The earlier deleted list {"3"} is still on disk.
    EXPECT_EQ(stored(NoticeManager::deleteNoticesFile()), fnd::Value::array({"3"}));
    EXPECT_EQ(notWritten.seen(), std::vector<std::string>{NoticeManager::deleteNoticesFile()});
}

TEST_F(NoticesListTest, TheBackButtonDismissesThePresentedList) {
    auto root = std::make_shared<ui::ViewController>();
    show(root);
    list = std::make_shared<NoticeViewController>();
    // The list is presented modally inside its own navigation controller, so going back dismisses
    // it rather than popping.
    root->presentViewController(std::make_shared<ui::NavigationController>(list), true);
    settle();
    ASSERT_NE(root->presentedViewController(), nullptr);
    driver.goBack();
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace screen_test
