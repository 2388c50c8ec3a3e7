#pragma once

#include "Unicode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The rows a terminal shows once `shown` (UTF-8, what a program wrote to it) has been written, as far
// as a line editor moves the cursor and erases: a character is written over the cells from the
// cursor on (one of CJK and the like takes two columns: ui::Unicode::isWide); a carriage return goes
// to the start of the row, a line feed to the start of the next (as a terminal that turns it into
// both does), a backspace one column back; the CSI sequences move the cursor (A up, B down, C right,
// D left) or erase the row from the cursor on (K, with no parameter or 0). Other controls and sequences change nothing here.
// The rows have no end on the right, and none scrolls away.
class TerminalScreen {
public:
    explicit TerminalScreen(std::string_view shown) {
        const std::vector<char32_t> characters = ui::Unicode::codePoints(shown);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i];
            if (c == U'\x1b' && i + 1 < characters.size() && characters[i + 1] == U'[') {
                i = sequence(characters, i + 2);
            } else if (c == U'\r') {
                column_ = 0;
            } else if (c == U'\n') {
                ++row_;
                column_ = 0;
            } else if (c == U'\b') {
                column_ = column_ > 0 ? column_ - 1 : 0;
            } else if (c >= U' ' && c != U'\x7f') {
                write(c);
            }
        }
    }

    // The rows from the first, each without the blanks at its end.
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        for (const std::vector<std::string>& cells : rows_) {
            std::string text;
            for (const std::string& cell : cells) text += cell;
            text.erase(text.find_last_not_of(' ') + 1);
            texts.push_back(text);
        }
        return texts;
    }

private:
    // Acts on the CSI sequence whose parameters start at `at`; the index of its last character.
    std::size_t sequence(const std::vector<char32_t>& characters, std::size_t at) {
        std::size_t count = 0;
        bool counted = false;
        for (; at < characters.size(); ++at) {
            const char32_t c = characters[at];
            if (c >= U'0' && c <= U'9') {
                count = count * 10 + (c - U'0');
                counted = true;
            } else if (c >= U'@' && c <= U'~') {
                break;
            }
        }
        if (at == characters.size()) return at;
        const std::size_t steps = counted ? count : 1;
        switch (characters[at]) {
            case U'A': row_ = row_ > steps ? row_ - steps : 0; break;
            case U'B': row_ += steps; break;
            case U'C': column_ += steps; break;
            case U'D': column_ = column_ > steps ? column_ - steps : 0; break;
            case U'K':
                if (count == 0 && row_ < rows_.size() && column_ < rows_[row_].size()) rows_[row_].resize(column_);
                break;
            default: break;
        }
        return at;
    }

    void write(char32_t c) {
        const std::size_t width = ui::Unicode::isWide(c) ? 2 : 1;
        if (rows_.size() <= row_) rows_.resize(row_ + 1);
        std::vector<std::string>& cells = rows_[row_];
        if (cells.size() < column_ + width) cells.resize(column_ + width, " ");
        cells[column_] = ui::Unicode::encode(c);
        // The second column of a wide character shows nothing of its own.
        if (width == 2) cells[column_ + 1].clear();
        column_ += width;
    }

    // Each row's cells from the first column: a character, a blank, or nothing (the second column of
    // a wide character).
    std::vector<std::vector<std::string>> rows_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

}  // namespace test_support
