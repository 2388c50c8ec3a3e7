#include "RecipientsLine.h"

#include "TextField.h"

#include "Utf8.h"

#include <string_view>

namespace ui {

namespace {

// The separators of recipients as a person types them.
constexpr std::string_view kSeparators[] = {",", ";", "，", "；"};
constexpr char32_t kWideComma = U'，';
constexpr char32_t kWideSemicolon = U'；';

bool isBlank(char32_t c) { return c == ' ' || c == '\t'; }

bool isBlankOrSeparator(char32_t c) {
    return isBlank(c) || c == ',' || c == ';' || c == kWideComma || c == kWideSemicolon;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

// The separator at `at` in `text`, or an empty view.
std::string_view separatorAt(std::string_view text, std::size_t at) {
    for (std::string_view separator : kSeparators) {
        if (text.substr(at, separator.size()) == separator) return separator;
    }
    return {};
}

}  // namespace

RecipientsLine::RecipientsLine() : field_(std::make_shared<TextField>()) { field_->setDelegate(this); }

RecipientsLine::~RecipientsLine() {
    if (field_->delegate() == this) field_->setDelegate(nullptr);
}

std::string RecipientsLine::joined(const std::vector<std::string>& recipients) {
    std::string text;
    for (const auto& recipient : recipients) {
        text += (text.empty() ? "" : ", ") + recipient;
    }
    return text;
}

void RecipientsLine::set(const std::vector<std::string>& recipients) {
    changesFrom(0);
    field_->setText(joined(recipients));
}

std::vector<std::string> RecipientsLine::recipients() const {
    const std::string& text = field_->text();
    std::vector<std::string> found;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size();) {
        const std::string_view separator = at < text.size() ? separatorAt(text, at) : std::string_view(",");
        if (separator.empty()) {
            ++at;
            continue;
        }
        if (std::string entry = trimmed(std::string_view(text).substr(start, at - start)); !entry.empty()) {
            found.push_back(std::move(entry));
        }
        at += separator.size();
        start = at;
    }
    return found;
}

bool RecipientsLine::namesAnyone() {
    if (known_) {
        return named_;
    }
    const std::string& text = field_->text();
    named_ = false;
    while (openingBytes_ < text.size()) {
        std::size_t next = openingBytes_;
        if (!isBlankOrSeparator(fnd::Utf8::next(text, next))) {
            named_ = true;
            break;
        }
        openingBytes_ = next;
        ++openingUnits_;
    }
    known_ = true;
    return named_;
}

bool RecipientsLine::textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string&) {
    // An edit keeps the characters before `range.location` (a location that splits a character
    // outside the basic plane takes it whole: an edit from the unit after an entry's first
    // character may take it too). An edit after that character leaves alone what was found; any
    // other edit may change what follows the opening run, which is looked at again when asked.
    if (!named_ || range.location <= openingUnits_ + 1) {
        changesFrom(range.location);
    }
    return true;
}

bool RecipientsLine::textFieldShouldClear(TextField&) {
    changesFrom(0);
    return true;
}

void RecipientsLine::changesFrom(std::size_t location) {
    known_ = false;
    named_ = false;
    // The opening run keeps its characters before `location`; each is one byte (ASCII) or three (a
    // wide separator).
    const std::string& text = field_->text();
    while (openingUnits_ > location) {
        --openingUnits_;
        openingBytes_ -= static_cast<unsigned char>(text[openingBytes_ - 1]) < 0x80 ? 1 : 3;
    }
}

}  // namespace ui
