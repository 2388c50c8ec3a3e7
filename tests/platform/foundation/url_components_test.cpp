/*
 * Tests URLComponents::parse: scheme and host come back lowercased, the port defaults by scheme,
 * an empty path becomes "/", and query values are decoded from percent escapes and plus signs;
 * text with no scheme and host gives no value.
 */
#include "URLComponents.h"

#include <gtest/gtest.h>

namespace {

TEST(URLComponentsTest, ReadsTheSchemeHostPortPathAndDecodedQuery) {
    // The key code appears twice and the first value wins; %2B decodes to "+", and "+" decodes to
    // a space.
    const auto url = fnd::URLComponents::parse("HTTP://Client.Example:8090/a/b/?code=ab%2Bc&x=1+2&empty&code=second");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "http");
    EXPECT_EQ(url->host(), "client.example");
    EXPECT_EQ(url->port(), 8090);
    EXPECT_EQ(url->path(), "/a/b/");
    EXPECT_EQ(url->queryValue("code"), "ab+c");
    EXPECT_EQ(url->queryValue("x"), "1 2");
    // A key without "=" has an empty value, unlike a missing key, which has none.
    EXPECT_EQ(url->queryValue("empty"), "");
    EXPECT_FALSE(url->queryValue("missing"));
    // All four items are kept, the duplicate included.
    EXPECT_EQ(url->queryItems().size(), 4u);
}

TEST(URLComponentsTest, GivesDefaultPortsAndReadsTheApplicationsOwnSchemes) {
    EXPECT_EQ(fnd::URLComponents::parse("https://example.com")->port(), 443);
    EXPECT_EQ(fnd::URLComponents::parse("https://example.com")->path(), "/");
    const auto own = fnd::URLComponents::parse("wx3c5e7a9b1d2f4680://wechat/send?errCode=-2");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->scheme(), "wx3c5e7a9b1d2f4680");
    EXPECT_EQ(own->host(), "wechat");
    EXPECT_EQ(own->path(), "/send");
    EXPECT_EQ(own->queryValue("errCode"), "-2");
}

TEST(URLComponentsTest, RefusesTextThatIsNoAbsoluteAddress) {
    for (const char* text : {"", "code=x", "/relative/path?code=x", "http://"}) {
        EXPECT_FALSE(fnd::URLComponents::parse(text)) << text;
    }
}

}  // namespace
