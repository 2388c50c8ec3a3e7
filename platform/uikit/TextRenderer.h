#pragma once

#include <string>

namespace ui {

class Window;

// Draws a window as text, one line per row of the screen, top to bottom:
//   === [< 我的] 我的时长卡 [编辑] ===      navigation bar (back button, left items, title, right items)
//   手机号:  {138…|}  [获取密码]           views of one row, left to right: label text, [button]
//                                           (its title, else its picture's name, else its role or
//                                           identifier), {text field} ({(placeholder)} when empty,
//                                           • for secure text, | where the caret is), {{text view}}
//                                           ({{(role or identifier)}} when empty), <ON>/<OFF>, <[a]|b> segments,
//                                           [x] check box, ((progress overlay)), (...) spinner,
//                                           [img name] tappable image, (img name) picture (its
//                                           accessibility label, else its name, else its
//                                           identifier; lines, shadows, cell backgrounds and
//                                           pictures covered by a later one left out; taller
//                                           than 50 points on a line of its own)
//   (page 1/3: scroll 1 for the next)       paging scroll view without page dots beside it
//   (more below)                            after what shows of a list (a table, a scroll view)
//                                           that goes on beyond it when scrolled up and down;
//                                           "(more above)", "(more above and below)" alike
//   -- §1 分享至社交好友 --                 table section header (§ index when several sections)
//     0) 通过邮件推荐给好友 >               table rows with their index ("> " when selected,
//                                           ⊖ in editing mode) and accessory (>, ✓, (i))
//      footer text                          table section footer
//   <web http://host/page "title">          web view, then the text it shows (a line per block,
//     text of the page                      indented, bounded) and its links as "  -> text"
//     -> link
//   <map 30.6600,104.0600 span 0.0100x0.0100>  map, then "  pin title" (with its callout)
//   --- [连接] | 探索 | 获取 | 我的 ---      tab bar (selected tab in brackets); toolbars alike
//   尊敬的用户：您输入的号码有误…           a toast over the screen (see ScreenReader), after it
//   +-- pop-up over the dimmed screen --   a dimmed pop-up (see ScreenReader): after the screen it
//   | 签到送好礼                            dims, its own lines in a box
//   +----
//   (keyboard)                              when the keyboard is up
// Controls that print alike (six rows' "[编辑]", two "[img x]") carry their number in reading order
// after what they print: "[编辑]#1" ... "[编辑]#6" (see Driver for how each is named).
// And, last, the alert or action sheet on top, in a box. Only the top layer of the window is drawn:
// the last presented controller and what lies above it.
class TextRenderer {
public:
    static std::string render(Window& window);
    // The application's key window, or "(no key window)".
    static std::string renderKeyWindow();
};

}  // namespace ui
