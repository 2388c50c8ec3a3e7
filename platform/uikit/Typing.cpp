#include "Typing.h"

namespace ui {

Typing::Typing(const EditableText& text, Apply apply) : text_(text), apply_(std::move(apply)) {}

TextRange Typing::end() const { return {text_.utf16Length(), 0}; }

bool Typing::insert(const std::string& typed) {
    bool changed = false;
    for (const std::string& character : Unicode::characters(typed)) {
        changed |= apply_(end(), character);
    }
    return changed;
}

bool Typing::deleteBackward() {
    const std::size_t last = text_.lastCharacterLength();
    if (last == 0) {
        return false;
    }
    return apply_({text_.utf16Length() - last, last}, "");
}

bool Typing::replaceAll(const std::string& typed) {
    auto characters = Unicode::characters(typed);
    TextRange all{0, text_.utf16Length()};
    if (characters.empty()) {
        return all.length > 0 && apply_(all, "");
    }
    bool changed = apply_(all, characters.front());
    for (std::size_t i = 1; i < characters.size(); ++i) {
        changed |= apply_(end(), characters[i]);
    }
    return changed;
}

}  // namespace ui
