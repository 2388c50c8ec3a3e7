#include "sample_screens.h"
#include "ui_test_support.h"

#include "HtmlReader.h"
#include "WebAddress.h"

#include "Utf8.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Matcher;

constexpr const char* kPageURL = "http://portal.example/act/index.html";

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

Matcher<HtmlReader::Link> link(const std::string& text, const std::string& url) {
    return AllOf(Field(&HtmlReader::Link::text, text), Field(&HtmlReader::Link::url, url));
}

class WebPageOnScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        screen = std::make_shared<WebScreen>(&log);
        show(std::make_shared<NavigationController>(screen));
    }

    void showPage(const std::string& html) {
        screen->web->loadRequest(fnd::URLRequest(kPageURL));
        ASSERT_TRUE(screen->web->finishLoading(html));
        driver.settle();
    }

    std::vector<std::string> log;
    std::shared_ptr<WebScreen> screen;
};

// Each unclosed link's text ends where the next one opens, so the screen holds a short line per
// link, and no more lines than the bound, instead of the rest of the page again for every link; the
// page's text, one line of links, is cut at its bound.
TEST_F(WebPageOnScreenTest, APageOfUnclosedLinksShowsEachLinkWithItsOwnTextUpToTheBound) {
    const std::string page = repeated("<a href=x>yyyyyyyyyy", 8000);
    showPage(page);

    const std::vector<WebView::Link> links = screen->web->links();
    ASSERT_EQ(links.size(), HtmlReader::kMaxLinks);
    EXPECT_TRUE(std::all_of(links.begin(), links.end(), [](const WebView::Link& l) {
        return l.text == "yyyyyyyyyy" && l.url == "http://portal.example/act/x";
    }));
    const std::string shown = driver.screen();
    const std::string textLine = "  " + repeated("y", HtmlReader::kTextLineBytes - std::string("…").size()) + "…\n";
    EXPECT_THAT(shown, HasSubstr("<web http://portal.example/act/index.html>\n" + textLine +
                                 "  -> yyyyyyyyyy\n  -> yyyyyyyyyy\n"));
    EXPECT_LT(shown.size(), HtmlReader::kMaxLinks * 2 * std::string("  -> yyyyyyyyyy\n").size());
}

TEST_F(WebPageOnScreenTest, ALinkWithoutTextShowsItsAddressAndTapsThrough) {
    showPage("<title>图</title><a href=\"/banner\"><img src=banner.png></a>");
    EXPECT_THAT(driver.screen(), HasSubstr("<web http://portal.example/act/index.html \"图\">\n"
                                           "  -> http://portal.example/banner\n"));
    driver.tap("http://portal.example/banner");
    EXPECT_EQ(screen->web->request().url(), "http://portal.example/banner");
}

// The screen shows what the page shows: its text, a line per block, then its links to tap.
TEST_F(WebPageOnScreenTest, ThePageShowsItsTextAndThenItsLinks) {
    showPage("<html><head><title>活动</title><style>p { color: red }</style></head><body>"
             "<h1>签到送好礼</h1><p>每日签到可得 <b>5</b> 个时长豆。</p><p><a href=\"rule.html\">活动规则</a></p>"
             "<script>document.write('<p>hidden</p>')</script></body></html>");
    EXPECT_THAT(driver.screen(), HasSubstr("<web http://portal.example/act/index.html \"活动\">\n"
                                           "  签到送好礼\n"
                                           "  每日签到可得 5 个时长豆。\n"
                                           "  活动规则\n"
                                           "  -> 活动规则\n"));
}

// A hostile page reaches the terminal only as printable text, and only so much of it: no control
// character of its title, text, links or addresses (an escape sequence would drive the terminal),
// and its text cut to the bound of lines.
TEST_F(WebPageOnScreenTest, AHostilePageShowsBoundedPrintableText) {
    const std::string escape = "\x1b[2J\x1b]0;owned\x07\xc2\x9b" "31m";
    screen->web->loadRequest(fnd::URLRequest("http://portal.example/" + escape));
    EXPECT_THAT(driver.screen(), HasSubstr("<web loading http://portal.example/[2J]0;owned31m>"));
    ASSERT_TRUE(screen->web->finishLoading("<title>" + escape + "</title><a href=\"" + escape + "\"></a>" +
                                           repeated("<p>" + escape + "&#27;[0m 行</p>", 100000)));
    driver.settle();
    const std::string shown = driver.screen();
    EXPECT_EQ(shown.find_first_of("\x1b\x07\x9b"), std::string::npos);
    EXPECT_THAT(shown, HasSubstr("<web http://portal.example/[2J]0;owned31m \"[2J]0;owned31m\">\n"
                                 "  [2J]0;owned31m[0m 行\n"));
    EXPECT_THAT(shown, HasSubstr("  [2J]0;owned31m[0m 行\n  …\n  -> http://portal.example/[2J]0;owned31m\n"));
    EXPECT_LT(shown.size(), (HtmlReader::kMaxTextLines + 10) * std::string("  [2J]0;owned31m[0m 行\n").size());
}

struct LinksCase {
    const char* name;
    std::string html;
    std::vector<Matcher<HtmlReader::Link>> links;
    friend void PrintTo(const LinksCase& c, std::ostream* os) { *os << c.name; }
};

class LinksTest : public ::testing::TestWithParam<LinksCase> {};

TEST_P(LinksTest, ReadsThePagesLinks) {
    EXPECT_THAT(HtmlReader::links(GetParam().html, kPageURL), ElementsAreArray(GetParam().links));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LinksTest,
    ::testing::Values(
        LinksCase{"ClosedInAnyCase",
                  "<p><a href=\"next.html\">下一页</a> <A HREF='tel:10086' class=x>客服</A></p>",
                  {link("下一页", "http://portal.example/act/next.html"), link("客服", "tel:10086")}},
        LinksCase{"TextWithoutTagsAndRunsOfWhiteSpace",
                  "<a href=/get>\n  <img src=i.png> 领取\t\n <b>奖励</b> </a>",
                  {link("领取 奖励", "http://portal.example/get")}},
        LinksCase{"AnUnclosedLinkEndsWhereTheNextOpens",
                  "<a href=one>一 <b>二</b> <a href=two>三</a> 四",
                  {link("一 二", "http://portal.example/act/one"), link("三", "http://portal.example/act/two")}},
        LinksCase{"TheLastUnclosedLinkRunsToTheEnd", "<a href=one>一</a><a href=two>二 <i>三",
                  {link("一", "http://portal.example/act/one"), link("二 三", "http://portal.example/act/two")}},
        LinksCase{"OnlyAnchorsWithAnAddress",
                  "<abbr href=x>缩</abbr><a>裸</a><a name=top>顶</a><a href=\"\">空</a><area href=y>",
                  {}},
        LinksCase{"ATagLeftOpenEndsTheReading", "<a href=one>一</a><a href=\"two\" 二", {link("一", "http://portal.example/act/one")}}),
    [](const ::testing::TestParamInfo<LinksCase>& info) { return std::string(info.param.name); });

TEST(LinksBoundTest, APageYieldsItsFirstLinksUpToTheBound) {
    std::string page;
    for (int i = 0; i < 1000; ++i) {
        page += "<a href=\"p" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
    }
    const auto links = HtmlReader::links(page, kPageURL);
    ASSERT_EQ(links.size(), HtmlReader::kMaxLinks);
    EXPECT_THAT(links.front(), link("0", "http://portal.example/act/p0"));
    EXPECT_THAT(links.back(), link(std::to_string(HtmlReader::kMaxLinks - 1),
                                   "http://portal.example/act/p" + std::to_string(HtmlReader::kMaxLinks - 1)));
}

// A link's text is read from a bounded stretch after its tag, cut before a character that would not
// fit whole; "</a>" beyond the stretch no longer counts.
TEST(LinksBoundTest, ALongLinkTextIsCutAtWholeCharacters) {
    const std::string wide = "汉";  // three bytes
    for (const char* end : {"</a>", ""}) {
        SCOPED_TRACE(std::string("closed by \"") + end + "\"");
        const auto links = HtmlReader::links("<a href=x>" + repeated(wide, 100000) + end + "<a href=y>尾</a>", kPageURL);
        ASSERT_EQ(links.size(), 2u);
        EXPECT_EQ(links[0].text, repeated(wide, HtmlReader::kLinkTextBytes / wide.size()));
        EXPECT_TRUE(fnd::Utf8::isValid(links[0].text));
        EXPECT_THAT(links[1], link("尾", "http://portal.example/act/y"));
    }
}

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class TitleTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TitleTest, ReadsTheTitle) { EXPECT_EQ(HtmlReader::title(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Pages, TitleTest,
                         ::testing::Values(TextCase{"Plain", "<html><head><title>活动页</title></head>", "活动页"},
                                           TextCase{"AnyCaseWithAttributesAndWhiteSpace",
                                                    "<TITLE lang=zh>\n  消息 详情 \t</Title>", "消息 详情"},
                                           TextCase{"NotClosed", "<title>活动页<body>正文", ""},
                                           TextCase{"TagNotEnded", "<title", ""},
                                           TextCase{"Missing", "<h1>活动页</h1>", ""}),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct PageTextCase {
    const char* name;
    std::string html;
    std::vector<std::string> lines;
    friend void PrintTo(const PageTextCase& c, std::ostream* os) { *os << c.name; }
};

class PageTextTest : public ::testing::TestWithParam<PageTextCase> {};

TEST_P(PageTextTest, ReadsTheTextThePageShows) {
    const HtmlReader::Text text = HtmlReader::text(GetParam().html);
    EXPECT_THAT(text.lines, ElementsAreArray(GetParam().lines));
    EXPECT_FALSE(text.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTextTest,
    ::testing::Values(
        PageTextCase{"ALinePerBlock",
                     "<H1>标题</H1><p>第一段</p><div>第二<br/>行</div><ul><li>一<li>二</ul>",
                     {"标题", "第一段", "第二", "行", "一", "二"}},
        PageTextCase{"InlineTagsJoinAndWhiteSpaceShrinks", "<p> 领<b>取</b> \n\t <span>奖励</span> </p>", {"领取 奖励"}},
        PageTextCase{"CellsSetApart", "<table><tr><th>时长</th><td>30分钟</td></tr><tr><td>价格</td><td>5元</td></tr></table>",
                     {"时长 30分钟", "价格 5元"}},
        PageTextCase{"HiddenContent",
                     "<!DOCTYPE html><?xml version=\"1.0\"?><head><TITLE>题</TITLE><style>p{}</style>"
                     "<script>var p = '<p>x</p>';</script></head><body><!-- <p>注</p> --><noscript>无</noscript>"
                     "<template><p>模</p></template><p>正文</p>",
                     {"正文"}},
        PageTextCase{"References",
                     "<p>a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&#39;&#x4E2D; f&nbsp;g &copy; &amp h</p>"
                     "<p>&#0;&#xD800;&#1114112;&#99999999;&#x; &#999999999999;</p>",
                     {"a & b <c> \"d\" 'e'中 f g &copy; &amp h", "\uFFFD\uFFFD\uFFFD\uFFFD&#x; &#999999999999;"}},
        PageTextCase{"ControlCharactersGoDamagedUtf8IsReplaced",
                     "<p>a\x1b[31m\x07" "b\xc2\x9b" "&#27;&#x9B;c\x80" "d\xe6\xb1" "e\x7f</p>", {"a[31mbc\uFFFDd\uFFFD\uFFFDe"}},
        PageTextCase{"LessThanSignsOfTheText", "<p>1 < 2, 3<4 and <> </ p></p>", {"1 < 2, 3<4 and <>"}},
        PageTextCase{"ATagLeftOpenEndsTheReading", "<p>前</p><p class=\"x 后", {"前"}},
        PageTextCase{"AnUnclosedScriptHidesTheRest", "<p>前</p><script>alert(1)<p>后</p>", {"前"}},
        PageTextCase{"AnUnclosedCommentHidesTheRest", "<p>前</p><!-- <p>后</p>", {"前"}},
        PageTextCase{"NoText", "<html><head><title>只有标题</title></head><body> <br> </body></html>", {}}),
    [](const ::testing::TestParamInfo<PageTextCase>& info) { return std::string(info.param.name); });

// The reading stops at the bound of lines and says whether the page held more; a long line is cut
// before a character that would not fit whole, and says so.
TEST(PageTextBoundTest, LinesAndTheirLengthAreBounded) {
    const auto lines = [](std::size_t count) {
        std::string page;
        for (std::size_t i = 0; i < count; ++i) page += "<p>" + std::to_string(i) + "</p>";
        return page + "</body></html>";
    };
    const HtmlReader::Text full = HtmlReader::text(lines(HtmlReader::kMaxTextLines));
    EXPECT_EQ(full.lines.size(), HtmlReader::kMaxTextLines);
    EXPECT_FALSE(full.cut);
    const HtmlReader::Text more = HtmlReader::text(lines(100000));
    EXPECT_EQ(more.lines.size(), HtmlReader::kMaxTextLines);
    EXPECT_EQ(more.lines.back(), std::to_string(HtmlReader::kMaxTextLines - 1));
    EXPECT_TRUE(more.cut);

    const std::string wide = "汉";  // three bytes
    const HtmlReader::Text longLine = HtmlReader::text("<p>" + repeated(wide, 100000) + "</p><p>下一行</p>");
    const std::string ellipsis = "…";
    ASSERT_EQ(longLine.lines.size(), 2u);
    EXPECT_EQ(longLine.lines[0],
              repeated(wide, (HtmlReader::kTextLineBytes - ellipsis.size()) / wide.size()) + ellipsis);
    EXPECT_TRUE(fnd::Utf8::isValid(longLine.lines[0]));
    EXPECT_EQ(longLine.lines[1], "下一行");
}

class HrefAttributeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(HrefAttributeTest, ReadsTheValue) { EXPECT_EQ(HtmlReader::attribute(GetParam().input, "href"), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Tags, HrefAttributeTest,
    ::testing::Values(TextCase{"DoubleQuotedWithSpacesAndAngle", "<a class=x href = \"a b>c\"", "a b>c"},
                      TextCase{"SingleQuotedInUpperCase", "<a HREF='x.html'", "x.html"},
                      TextCase{"UnquotedUpToWhiteSpace", "<a href=x.html target=_blank", "x.html"},
                      TextCase{"QuoteLeftOpen", "<a href=\"x.html", "x.html"},
                      TextCase{"PartOfAnotherName", "<a data-href=no xhref=no", ""},
                      TextCase{"AWordWithoutValue", "<a href class=x", ""}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(AttributeTest, ANameThatIsEmptyOrHoldsWhiteSpaceIsNeverFound) {
    for (const char* name : {"", " ", "href "}) {
        EXPECT_EQ(HtmlReader::attribute("<a  = x href = y", name), "") << '"' << name << '"';
    }
}

struct ResolveCase {
    const char* name;
    const char* url;
    const char* base;
    const char* expected;
    friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveTest, MakesTheAddressAbsolute) {
    EXPECT_EQ(WebAddress::resolve(GetParam().url, GetParam().base), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ResolveTest,
    ::testing::Values(ResolveCase{"WithScheme", "HTTPS://other.example/x", kPageURL, "HTTPS://other.example/x"},
                      ResolveCase{"SchemeRelative", "//cdn.example/a.js", kPageURL, "http://cdn.example/a.js"},
                      ResolveCase{"HostRelative", "/b?q=1", "http://portal.example/act/index.html?x=1", "http://portal.example/b?q=1"},
                      ResolveCase{"Query", "?page=2", "http://portal.example/act/list?page=1#top", "http://portal.example/act/list?page=2"},
                      ResolveCase{"FragmentKeepsTheQuery", "#end", "http://portal.example/act/list?page=1", "http://portal.example/act/list?page=1#end"},
                      ResolveCase{"FragmentReplacesAFragment", "#end", "http://portal.example/act/list?page=1#top", "http://portal.example/act/list?page=1#end"},
                      ResolveCase{"FragmentHoldingAColon", "#a:b", kPageURL, "http://portal.example/act/index.html#a:b"},
                      ResolveCase{"Sibling", "next.html", "http://portal.example/act/index.html?a=/b", "http://portal.example/act/next.html"},
                      ResolveCase{"BaseWithoutPath", "next.html", "http://portal.example", "http://portal.example/next.html"},
                      ResolveCase{"BaseWithoutScheme", "next.html", "index.html", "next.html"},
                      ResolveCase{"ColonAfterASlashIsAPath", "a/b:c", "http://portal.example/act/", "http://portal.example/act/a/b:c"},
                      ResolveCase{"ColonInTheQueryIsAPath", "search?q=a:b", kPageURL, "http://portal.example/act/search?q=a:b"},
                      ResolveCase{"ColonAfterADigitFirstIsAPath", "1x:y", kPageURL, "http://portal.example/act/1x:y"},
                      ResolveCase{"ColonFirstIsAPath", ":x", kPageURL, "http://portal.example/act/:x"},
                      ResolveCase{"SchemeWithDigitsAndSigns", "svn+ssh.v2-x://h/p", kPageURL, "svn+ssh.v2-x://h/p"}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return std::string(info.param.name); });

TEST(NetworkAddressTest, OnlyHttpAndHttpsInAnyCaseAreFetchedFromTheNetwork) {
    EXPECT_TRUE(WebAddress::isNetworkAddress("HTTP://portal.example/"));
    EXPECT_TRUE(WebAddress::isNetworkAddress("https://portal.example/"));
    for (const char* other : {"file:///etc/passwd", "httpx://portal.example/", "zivuduzade:%7B%7D", "tel:10086",
                              "a/http://portal.example/", "//portal.example/", ""}) {
        EXPECT_FALSE(WebAddress::isNetworkAddress(other)) << other;
    }
}

}  // namespace
}  // namespace ui::testing
