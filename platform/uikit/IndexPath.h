#pragma once

#include <compare>
#include <string>

namespace ui {

// A row in a section of a table (the phone's NSIndexPath of tables).
struct IndexPath {
    int section = 0;
    int row = 0;

    static IndexPath forRow(int row, int section) { return {section, row}; }
    std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace ui
