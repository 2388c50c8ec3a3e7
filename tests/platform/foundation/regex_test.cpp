#include "Regex.h"

#include "LogFile.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using fnd::Regex;

// The redirect patterns the portal code uses (the "\n" in the script pattern's first bracket is a
// real line feed).
const std::string kMetaLazy = R"(<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+?url=(.+?)\s*")";
const std::string kMetaGreedy = R"(<meta\s+http-equiv\s*=\s*"\s*refresh\s*"\s*content\s*=\s*".+url=(.+?)\s*")";
const std::string kScript =
    "[.\n]*<script[\\s\\S]*>\\S*\\s*window.location.href\\s*=\\s*\"(.+?)\";\\s*\\S*</script>";
const std::string kWisprBlock = R"(<\?xml\s+[\s\S]+?</WISPAccessGatewayParam>)";

TEST(RegexTest, CapturesGroupsWithTheirOffsets) {
    Regex regex(R"((\w+)@(\w+)(\.com)?)");
    ASSERT_TRUE(regex.valid()) << regex.error();
    std::string subject = "mail: alice@example now";
    auto match = regex.search(subject);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->groupCount(), 4u);
    EXPECT_EQ(match->group(0), "alice@example");
    EXPECT_EQ(match->group(1), "alice");
    EXPECT_EQ(match->group(2), "example");
    EXPECT_EQ(match->start(2), 12u);
    EXPECT_EQ(match->end(2), 19u);
    EXPECT_FALSE(match->hasGroup(3));
    EXPECT_EQ(match->group(3), "");
    EXPECT_EQ(match->start(3), std::string::npos);
    EXPECT_FALSE(match->hasGroup(9));
}

TEST(RegexTest, RedirectPatternsFindTheAddressWhateverTheCase) {
    const std::string page =
        "<html><HEAD><META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; url=http://a/first?url=http://b/second \">"
        "</HEAD></html>";
    Regex lazy(kMetaLazy, Regex::IgnoreCase);
    Regex greedy(kMetaGreedy, Regex::IgnoreCase);
    ASSERT_TRUE(lazy.valid() && greedy.valid());
    EXPECT_EQ(lazy.search(page)->group(1), "http://a/first?url=http://b/second");
    EXPECT_EQ(greedy.search(page)->group(1), "http://b/second");
    EXPECT_FALSE(Regex(kMetaLazy).contains(page)) << "without the flag letters match case-sensitively";

    Regex script(kScript, Regex::IgnoreCase);
    ASSERT_TRUE(script.valid()) << script.error();
    const std::string scriptPage =
        "<html>\n<SCRIPT type=\"text/javascript\">\n  window.location.href = \"http://portal/login?a=1\";\n"
        "</SCRIPT>\n</html>";
    EXPECT_EQ(script.search(scriptPage)->group(1), "http://portal/login?a=1");
}

TEST(RegexTest, DotMatchesANewlineOnlyWhenAsked) {
    struct Case {
        const char* pattern;
        unsigned options;
        const char* subject;
        bool found;
    };
    const Case cases[] = {
        {"a.b", Regex::None, "a\nb", false},
        {"a.b", Regex::DotMatchesNewline, "a\nb", true},
        {"a[\\s\\S]b", Regex::None, "a\nb", true},
        {"^b$", Regex::None, "a\nb", false},
        {"^b$", Regex::Multiline, "a\nb\nc", true},
        {"^1[3|4|5|8][0-9]{9}$", Regex::None, "13812345678", true},
        {"^1[3|4|5|8][0-9]{9}$", Regex::None, "1|812345678", true},
        {"^1[3|4|5|8][0-9]{9}$", Regex::None, "13812345678\n", false},
        {"^1[3|4|5|8][0-9]{9}$", Regex::None, "12812345678", false},
        {"^[Cc][Hh][0-9]{9}$", Regex::None, "cH123456789", true},
        {"^[Cc][Hh][0-9]{9}$", Regex::None, "CH12345678", false},
        {"ch", Regex::None, "CH", false},
        {"ch", Regex::IgnoreCase, "CH", true},
        {"^.$", Regex::None, "中", true},
        {"é", Regex::IgnoreCase, "É", true},
    };
    for (const Case& c : cases) {
        Regex regex(c.pattern, c.options);
        ASSERT_TRUE(regex.valid()) << c.pattern << ": " << regex.error();
        EXPECT_EQ(regex.contains(c.subject), c.found) << c.pattern << " on " << c.subject;
    }
}

// Portal pages are not always UTF-8: a block holding bytes of another encoding is still found.
TEST(RegexTest, MatchesSubjectsThatAreNotUtf8ByteByByte) {
    const std::string block = "<?xml version=\"1.0\"?>\n<WISPAccessGatewayParam><LocationName>\xC9\xCF\xBA\xA3"
                              "</LocationName></WISPAccessGatewayParam>";
    const std::string page = "<html>\xB5\xC7\xC2\xBC<!--" + block + "--></html>\xFF";
    Regex regex(kWisprBlock, Regex::IgnoreCase);
    auto match = regex.search(page);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->group(), block);
    EXPECT_EQ(match->start(), page.find("<?xml"));
    EXPECT_FALSE(regex.contains("<?xmlversion?></WISPAccessGatewayParam>"));
    EXPECT_TRUE(Regex("^..$").matchesWhole("\xC9\xCF"));
}

TEST(RegexTest, SearchesFromAnOffsetAndFindsEveryMatch) {
    Regex digits("[0-9]+");
    std::string subject = "a1 b22 c333";
    EXPECT_EQ(digits.search(subject, 2)->group(), "22");
    EXPECT_EQ(digits.search(subject, 5)->group(), "2");
    EXPECT_FALSE(digits.search(subject, 11));
    EXPECT_FALSE(digits.search(subject, 50));

    std::vector<std::string> found;
    for (const Regex::Match& match : digits.searchAll(subject)) {
        found.push_back(match.group());
    }
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));

    // Empty matches advance by whole characters.
    std::vector<std::size_t> starts;
    for (const Regex::Match& match : Regex("x*").searchAll("中x")) {
        starts.push_back(match.start());
    }
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 3, 4}));
}

TEST(RegexTest, MatchesWholeSubjectOnly) {
    Regex number("[0-9]{3}");
    EXPECT_TRUE(number.matchesWhole("123"));
    EXPECT_FALSE(number.matchesWhole("1234"));
    EXPECT_FALSE(number.matchesWhole("x123"));
    EXPECT_TRUE(number.contains("x123"));
}

TEST(RegexTest, ReplacesWithGroupReferences) {
    Regex pair("(\\w+)=(\\w+)");
    EXPECT_EQ(pair.replace("a=1&b=2", "$2:${1}$$"), "1:a$&2:b$");
    EXPECT_EQ(pair.replace("a=1&b=2", "[$0]", false), "[a=1]&b=2");
    EXPECT_EQ(pair.replace("nothing here", "x"), "nothing here");
    std::string error;
    EXPECT_FALSE(pair.replace("a=1", "$7", true, &error));
    EXPECT_FALSE(error.empty());
}

TEST(RegexTest, BadPatternIsReportedAndNeverMatches) {
    for (const char* pattern : {"(unclosed", "[z-a]", "a{2,1}", "\\", "(?<n>a)(?<n>b)"}) {
        Regex regex(pattern);
        EXPECT_FALSE(regex.valid()) << pattern;
        EXPECT_FALSE(regex.error().empty()) << pattern;
        EXPECT_FALSE(regex.search("anything"));
        EXPECT_FALSE(regex.matchesWhole(""));
        EXPECT_TRUE(regex.searchAll("a").empty());
        EXPECT_FALSE(regex.replace("a", "b"));
    }
}

TEST(RegexTest, CopiesShareTheCompiledPattern) {
    Regex original("b+", Regex::IgnoreCase);
    Regex copy = original;
    Regex moved = std::move(original);
    EXPECT_EQ(copy.search("aBBc")->group(), "BB");
    EXPECT_EQ(moved.search("aBBc")->group(), "BB");
}

// A pattern matched over and over is run as machine code after its first matches: every kind of
// match gives the same answers before and after, from several threads crossing over at once.
TEST(RegexTest, AnswersStayTheSameOnceAPatternRunsAsMachineCode) {
    const std::string page = "<html>\xB5\xC7<meta http-equiv=\"refresh\" content=\"0; url=http://gw/login?a=1\">";
    const std::string utfPage = "<p>中文</p><META http-equiv=\"Refresh\" content=\"5;URL=http://gw/中\">";
    const Regex meta(kMetaLazy, Regex::IgnoreCase);
    const Regex digits("[0-9]+");
    // What each subject gives, as one text, so that every kind of match is compared.
    const auto answers = [&](const std::string& subject) {
        std::string text;
        if (const auto match = meta.search(subject)) text += match->group(1);
        text += meta.contains(subject) ? "|contains" : "|not";
        for (const Regex::Match& match : digits.searchAll(subject)) text += "|" + match.group();
        text += digits.matchesWhole("2024") && !digits.matchesWhole(subject) ? "|whole" : "|?";
        text += "|" + digits.replace(subject, "#").value_or("no replacement");
        return text;
    };
    const std::vector<std::string> subjects = {page, utfPage, "no address 42"};
    std::vector<std::string> first;
    for (const std::string& subject : subjects) first.push_back(answers(subject));
    EXPECT_EQ(first[0].substr(0, first[0].find('|')), "http://gw/login?a=1");
    EXPECT_EQ(first[1].substr(0, first[1].find('|')), "http://gw/中");

    std::vector<std::thread> threads;
    std::vector<int> differences(8, 0);
    for (std::size_t t = 0; t < differences.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (std::size_t i = 0; i < subjects.size(); ++i) differences[t] += answers(subjects[i]) != first[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(differences, std::vector<int>(differences.size(), 0));
}

// Nested repeats that backtrack without end on a short subject give up at once, and the log
// names the pattern; a lazy scan through a long subject, about one step per byte, still matches.
TEST(RegexTest, ARunawayMatchGivesUpAndIsLoggedWhileLongScansStillMatch) {
    test_support::TemporaryHome home;
    const test_support::LogFile logFile(home.path("log.txt"));
    ASSERT_TRUE(logFile.writes());

    const Regex runaway("^(a+)+$");
    const std::string subject = std::string(40, 'a') + "!";
    EXPECT_FALSE(runaway.search(subject));
    EXPECT_FALSE(runaway.contains(subject));
    EXPECT_EQ(runaway.replace(subject, "x"), std::nullopt);
    const std::string logged = logFile.text();
    EXPECT_NE(logged.find("regular expression gave up on a subject of 41 bytes (match limit exceeded): ^(a+)+$"),
              std::string::npos)
        << logged;

    const Regex block(kWisprBlock, Regex::IgnoreCase);
    const std::string page = "<?xml " + std::string(1024 * 1024, 'a') + "</WISPAccessGatewayParam>";
    for (int round = 0; round < 40; ++round) {  // interpreted at first, then as machine code
        const auto match = block.search(page);
        ASSERT_TRUE(match) << "round " << round;
        EXPECT_EQ(match->end(), page.size());
    }
}

}  // namespace
