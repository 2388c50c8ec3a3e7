#pragma once

#include "Unicode.h"

#include <functional>
#include <string>

namespace ui {

// What a person's typing does to the text of an input: one edit per character, each offered to
// the input's `apply` (which may refuse it, leaving the text as it was). `text` is the input's own
// text, read again after every edit.
class Typing {
public:
    using Apply = std::function<bool(TextRange range, const std::string& replacement)>;

    Typing(const std::string& text, Apply apply);

    // Types `typed` at the end; true when the text changed.
    bool insert(const std::string& typed);
    // Deletes the last character; false when there is none or the edit was refused.
    bool deleteBackward();
    // Selects everything and types `typed` over it (an empty `typed` deletes it all).
    bool replaceAll(const std::string& typed);

private:
    TextRange end() const;

    const std::string& text_;
    Apply apply_;
};

}  // namespace ui
