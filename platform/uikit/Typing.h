#pragma once

#include "EditableText.h"
#include "Unicode.h"

#include <functional>
#include <string>

namespace ui {

// What a person's typing does to the text of an input: one edit per character, each offered to
// the input's `apply` (which may refuse it, leaving the text as it was). `text` is the input's own
// text, read again after every edit. Typing at the end costs each character its own length
// whatever the text's (EditableText keeps where the end is), and so does deleting the last
// character, so a typed text takes time in proportion to it, as long as `apply` does.
class Typing {
public:
    using Apply = std::function<bool(TextRange range, const std::string& replacement)>;

    Typing(const EditableText& text, Apply apply);

    // Types `typed` at the end; true when the text changed.
    bool insert(const std::string& typed);
    // Deletes the last character; false when there is none or the edit was refused.
    bool deleteBackward();
    // Selects everything and types `typed` over it (an empty `typed` deletes it all).
    bool replaceAll(const std::string& typed);

private:
    TextRange end() const;

    const EditableText& text_;
    Apply apply_;
};

}  // namespace ui
