#include "EditableText.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "TextView.h"
#include "TextViewDelegate.h"
#include "Unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using ::testing::ElementsAre;

struct Edit {
    TextRange range;
    std::string replacement;
};

struct EditsCase {
    const char* name;
    std::string text;
    std::vector<Edit> edits;
};

void PrintTo(const EditsCase& c, std::ostream* os) { *os << c.name; }

class EditableTextTest : public ::testing::TestWithParam<EditsCase> {};

// Whether an edit reaches the end (which EditableText makes without reading the text) or not, the
// text and its length are the ones Unicode::replace gives, edit after edit, damaged UTF-8 and
// characters outside the basic plane (two UTF-16 units) included.
TEST_P(EditableTextTest, EditsAsUnicodeReplaceDoes) {
    EditableText text;
    text.set(GetParam().text);
    std::string expected = GetParam().text;
    for (const Edit& edit : GetParam().edits) {
        SCOPED_TRACE(std::to_string(edit.range.location) + "," + std::to_string(edit.range.length));
        expected = Unicode::replace(expected, edit.range, edit.replacement);
        text.replace(edit.range, edit.replacement);
        EXPECT_EQ(text.string(), expected);
        EXPECT_EQ(text.utf16Length(), Unicode::utf16Length(expected));
    }
}

const std::string kSmile = "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units

INSTANTIATE_TEST_SUITE_P(
    Edits, EditableTextTest,
    ::testing::Values(
        EditsCase{"TypedAtTheEnd", "", {{{0, 0}, "1"}, {{1, 0}, "天"}, {{2, 0}, kSmile}, {{4, 0}, "x"}}},
        EditsCase{"PastTheEnd", "ab", {{{7, 0}, "c"}, {{3, 9}, "d"}}},
        EditsCase{"LastCharactersDeleted", "a天" + kSmile, {{{3, 2}, ""}, {{2, 1}, ""}, {{0, 1}, ""}}},
        EditsCase{"ARangeThatSplitsTheLastPairTakesItWhole", "a" + kSmile, {{{2, 1}, "b"}}},
        EditsCase{"EverythingReplaced", "13301234567", {{{0, 11}, "7"}, {{1, 0}, "8"}}},
        EditsCase{"InTheMiddle", "abc天d", {{{1, 1}, "X"}, {{3, 0}, kSmile}, {{5, 0}, "!"}}},
        EditsCase{"ADamagedTextIsMadeValidByItsFirstEdit", "a\xff\xe4\xbb", {{{4, 0}, "b"}, {{5, 0}, "c"}}},
        EditsCase{"ADamagedReplacementIsKeptAsItCame", "a", {{{1, 0}, "\xff"}, {{2, 0}, "b"}, {{2, 1}, ""}}}),
    [](const ::testing::TestParamInfo<EditsCase>& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    std::string text;
    // The range of its last character as Unicode reads the text; none for an empty text.
    std::optional<TextRange> last;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteBackwardTest : public ::testing::TestWithParam<DeleteCase> {};

// Deleting backward offers the delegate the range of the last character as Unicode reads the whole
// text (two UTF-16 units outside the basic plane, one for each byte of a damaged sequence), though
// only the last bytes are looked at, and deletes it; an empty text offers nothing.
TEST_P(DeleteBackwardTest, OffersAndDeletesTheLastCharacter) {
    const DeleteCase& c = GetParam();
    struct Asking : TextFieldDelegate {
        bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override {
            asked.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + " " + replacement);
            return true;
        }
        std::vector<std::string> asked;
    } delegate;
    auto field = std::make_shared<TextField>();
    field->setText(c.text);
    field->setDelegate(&delegate);

    EXPECT_EQ(field->deleteBackward(), c.last.has_value());

    if (c.last) {
        EXPECT_THAT(delegate.asked,
                    ElementsAre(std::to_string(c.last->location) + "," + std::to_string(c.last->length) + " "));
        EXPECT_EQ(field->text(), Unicode::replace(c.text, *c.last, ""));
    } else {
        EXPECT_THAT(delegate.asked, ::testing::IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    LastCharacters, DeleteBackwardTest,
    ::testing::Values(DeleteCase{"Empty", "", std::nullopt}, DeleteCase{"Ascii", "ab", TextRange{1, 1}},
                      DeleteCase{"Wide", "a天", TextRange{1, 1}},
                      DeleteCase{"OutsideTheBasicPlane", "a" + kSmile, TextRange{1, 2}},
                      DeleteCase{"TheOnlyCharacter", kSmile, TextRange{0, 2}},
                      DeleteCase{"ALoneContinuationByte", "a\x80", TextRange{1, 1}},
                      DeleteCase{"ACharacterCutShort", "a\xe4\xbb", TextRange{2, 1}},
                      DeleteCase{"APairCutShort", "a\xf0\x9f\x98", TextRange{3, 1}},
                      DeleteCase{"AnOverlongForm", "a\xc0\xaf", TextRange{2, 1}},
                      DeleteCase{"ASurrogate", "a\xed\xa0\x80", TextRange{3, 1}},
                      DeleteCase{"AStrayByteAfterAPair", kSmile + "\x80", TextRange{2, 1}},
                      DeleteCase{"ContinuationBytesOnly", std::string(5, '\x80'), TextRange{4, 1}},
                      DeleteCase{"AByteNeverInUtf8", "a\xff", TextRange{1, 1}}),
    [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// A field whose text the program trims as it changes (five characters at most): each character
// typed after the trim is offered at the end of the trimmed text, not past it.
TEST(TypingTest, ACharacterTypedAfterTheTextWasSetIsOfferedAtItsNewEnd) {
    auto field = std::make_shared<TextField>();
    field->addTarget(ControlEvent::EditingChanged, [&field](Control&) {
        if (Unicode::utf16Length(field->text()) > 5) field->setText(field->text().substr(0, 5));
    });
    struct Asking : TextFieldDelegate {
        bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string&) override {
            asked.push_back(range.location);
            return true;
        }
        std::vector<std::size_t> asked;
    } delegate;
    field->setDelegate(&delegate);

    EXPECT_TRUE(field->insertText("abcdefgh"));
    EXPECT_EQ(field->text(), "abcde");
    EXPECT_THAT(delegate.asked, ElementsAre(0u, 1u, 2u, 3u, 4u, 5u, 5u, 5u));
    EXPECT_TRUE(field->deleteBackward());
    EXPECT_EQ(field->text(), "abcd");
    EXPECT_EQ(delegate.asked.back(), 4u);
}

// A text view's delegate refusing digits has its say about each character, as typed over the
// text, and hears each change made.
TEST(TypingTest, ATextViewsDelegateIsAskedAboutEachCharacter) {
    struct NoDigits : TextViewDelegate {
        bool textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) override {
            asked.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + " " + replacement);
            return replacement.find_first_of("0123456789") == std::string::npos;
        }
        void textViewDidChange(TextView& view) override { changes.push_back(view.text()); }
        std::vector<std::string> asked;
        std::vector<std::string> changes;
    } delegate;
    auto view = std::make_shared<TextView>();
    view->setText("old" + kSmile);
    view->setDelegate(&delegate);

    EXPECT_TRUE(view->replaceAllText("a1" + kSmile + "b"));
    EXPECT_EQ(view->text(), "a" + kSmile + "b");
    EXPECT_THAT(delegate.asked, ElementsAre("0,5 a", "1,0 1", "1,0 " + kSmile, "3,0 b"));
    EXPECT_THAT(delegate.changes, ElementsAre("a", "a" + kSmile, "a" + kSmile + "b"));
    view->pressReturn();
    EXPECT_EQ(delegate.asked.back(), "4,0 \n");
}

}  // namespace
}  // namespace ui::testing
