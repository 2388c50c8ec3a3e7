#pragma once

namespace ui {

// How text sits in its box (the phone's NSTextAlignment).
enum class TextAlignment { Left, Center, Right, Justified, Natural };

// How text that does not fit is cut (the phone's NSLineBreakMode).
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncatingHead, TruncatingTail, TruncatingMiddle };

}  // namespace ui
