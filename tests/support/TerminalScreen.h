#pragma once

#include "Unicode.h"

#include <algorithm>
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
// D left), erase the row from the cursor on (K, with no parameter or 0), insert blanks at the cursor
// (@) or delete the characters there (P). Other controls and sequences change nothing here. None of
// the rows scrolls away.
//
// Without a width the rows have no end on the right. With one, the terminal is an xterm's window of
// that many columns: a character written in the last column leaves the cursor there, and the next
// one goes to the start of the row below (a cursor move, a carriage return or a line feed first
// forgets that); a character shifted past the last column by an insertion is gone; and a window made
// narrower cuts its rows at the new width, the cursor no further right than its last column.
class TerminalScreen {
public:
    // The window's width from byte `from` of what was shown on: the terminal's size as the person
    // set it then.
    struct Window {
        std::size_t from;
        std::size_t columns;
    };

    explicit TerminalScreen(std::string_view shown) { show(shown); }
    // `windows` in the order of their `from`, the first from 0.
    TerminalScreen(std::string_view shown, const std::vector<Window>& windows) {
        std::size_t at = 0;
        for (const Window& window : windows) {
            show(shown.substr(at, window.from - at));
            resize(window.columns);
            at = window.from;
        }
        show(shown.substr(at));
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
    void show(std::string_view shown) {
        const std::vector<char32_t> characters = ui::Unicode::codePoints(shown);
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const char32_t c = characters[i];
            if (c == U'\x1b' && i + 1 < characters.size() && characters[i + 1] == U'[') {
                wrapNext_ = false;
                i = sequence(characters, i + 2);
            } else if (c == U'\r') {
                wrapNext_ = false;
                column_ = 0;
            } else if (c == U'\n') {
                wrapNext_ = false;
                ++row_;
                column_ = 0;
            } else if (c == U'\b') {
                wrapNext_ = false;
                column_ = column_ > 0 ? column_ - 1 : 0;
            } else if (c >= U' ' && c != U'\x7f') {
                write(c);
            }
        }
    }

    void resize(std::size_t columns) {
        columns_ = columns;
        wrapNext_ = false;
        for (std::vector<std::string>& cells : rows_) {
            if (cells.size() > columns_) cells.resize(columns_);
        }
        column_ = std::min(column_, columns_ - 1);
    }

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
        const std::size_t steps = counted && count > 0 ? count : 1;
        switch (characters[at]) {
            case U'A': row_ = row_ > steps ? row_ - steps : 0; break;
            case U'B': row_ += steps; break;
            case U'C': column_ = columns_ == 0 ? column_ + steps : std::min(column_ + steps, columns_ - 1); break;
            case U'D': column_ = column_ > steps ? column_ - steps : 0; break;
            case U'K':
                if (count == 0 && row_ < rows_.size() && column_ < rows_[row_].size()) rows_[row_].resize(column_);
                break;
            case U'@':
                if (row_ < rows_.size() && column_ < rows_[row_].size()) {
                    std::vector<std::string>& cells = rows_[row_];
                    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(column_), steps, " ");
                    if (columns_ != 0 && cells.size() > columns_) cells.resize(columns_);
                }
                break;
            case U'P':
                if (row_ < rows_.size() && column_ < rows_[row_].size()) {
                    std::vector<std::string>& cells = rows_[row_];
                    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(column_),
                                cells.begin() + static_cast<std::ptrdiff_t>(std::min(column_ + steps, cells.size())));
                }
                break;
            default: break;
        }
        return at;
    }

    void write(char32_t c) {
        const std::size_t width = ui::Unicode::isWide(c) ? 2 : 1;
        if (columns_ != 0 && (wrapNext_ || column_ + width > columns_)) {
            ++row_;
            column_ = 0;
        }
        wrapNext_ = false;
        if (rows_.size() <= row_) rows_.resize(row_ + 1);
        std::vector<std::string>& cells = rows_[row_];
        if (cells.size() < column_ + width) cells.resize(column_ + width, " ");
        cells[column_] = ui::Unicode::encode(c);
        // The second column of a wide character shows nothing of its own.
        if (width == 2) cells[column_ + 1].clear();
        column_ += width;
        if (columns_ != 0 && column_ == columns_) {
            column_ = columns_ - 1;
            wrapNext_ = true;
        }
    }

    // Each row's cells from the first column: a character, a blank, or nothing (the second column of
    // a wide character).
    std::vector<std::vector<std::string>> rows_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
    // The window's width; 0: the rows have no end.
    std::size_t columns_ = 0;
    // A character written in the last column left the cursor there: the next one goes below.
    bool wrapNext_ = false;
};

}  // namespace test_support
