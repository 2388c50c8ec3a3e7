#include "LineEditor.h"

#include "CommandLines.h"
#include "QuitSignals.h"

#include <fcntl.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace ui {

namespace {

// The library calls back a plain function: the editor it reads for, while one lives.
LineEditor* current = nullptr;

// The lines typed before, as many as the arrow keys bring back.
constexpr int kHistoryLength = 100;

// The library's writes reach the terminal through the screen's own buffer, in order with the
// screens. A cookie stream's write returns 0 for a failure.
ssize_t writeToTerminal(void* terminal, const char* bytes, std::size_t size) {
    auto& buffer = *static_cast<std::streambuf*>(terminal);
    const std::streamsize written = buffer.sputn(bytes, static_cast<std::streamsize>(size));
    buffer.pubsync();
    return written;
}

}  // namespace

LineEditor::LineEditor(int fd, ScreenOutput& screen, std::streambuf& terminal, QuitSignals* signals)
    : screen_(screen), signals_(signals) {
    if (current != nullptr) {
        throw std::logic_error("LineEditor: one editor at a time");
    }
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) {
        throw std::system_error(errno, std::generic_category(), "LineEditor: not a terminal");
    }
    // The library reads its characters from the descriptor of its input stream, without the
    // stream's buffer.
    const int reading = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    input_ = reading < 0 ? nullptr : ::fdopen(reading, "r");
    if (input_ == nullptr) {
        const int error = errno;
        if (reading >= 0) {
            ::close(reading);
        }
        throw std::system_error(error, std::generic_category(), "LineEditor: input");
    }
    output_ = ::fopencookie(&terminal, "w", cookie_io_functions_t{nullptr, writeToTerminal, nullptr, nullptr});
    if (output_ == nullptr) {
        const int error = errno;
        std::fclose(input_);
        throw std::system_error(error, std::generic_category(), "LineEditor: output");
    }
    current = this;
    rl_instream = input_;
    rl_outstream = output_;
    rl_catch_signals = 0;
    rl_catch_sigwinch = 0;
    rl_change_environment = 0;
    // The person's own settings (inputrc) are read once, then these win over them: a pasted line
    // runs as a typed one does, a byte of a UTF-8 character is never taken for a meta key, Tab is
    // inserted, and the terminal's modes beyond its line settings are left alone.
    rl_initialize();
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_variable_bind("enable-meta-key", "off");
    rl_variable_bind("input-meta", "on");
    rl_variable_bind("output-meta", "on");
    rl_variable_bind("convert-meta", "off");
    rl_inhibit_completion = 1;
    rl_reset_screen_size();
    stifle_history(kHistoryLength);
    if (signals_ != nullptr) {
        signals_->restoreTerminalAtEnd(fd, mode);
    }
    screen_.keepBelow(this);
    rl_callback_handler_install("> ", onLine);
    std::fflush(output_);
}

LineEditor::~LineEditor() {
    if (!ended_) {
        putAside();
        rl_callback_handler_remove();
    }
    screen_.keepBelow(nullptr);
    if (signals_ != nullptr) {
        signals_->forgetTerminal();
    }
    clear_history();
    std::fclose(output_);
    std::fclose(input_);
    rl_instream = nullptr;
    rl_outstream = nullptr;
    current = nullptr;
}

void LineEditor::read(CommandLines& lines) {
    if (ended_) {
        return;
    }
    lines_ = &lines;
    rl_callback_read_char();
    lines_ = nullptr;
    std::fflush(output_);
}

void LineEditor::onLine(char* line) {
    LineEditor& editor = *current;
    if (line == nullptr) {
        editor.ended_ = true;
        editor.lines_->finish();
        rl_callback_handler_remove();
        std::fputc('\n', editor.output_);
        return;
    }
    // A line too long to run is not worth bringing back.
    const std::size_t length = std::strlen(line);
    if (length != 0 && length <= CommandLines::kLongest) {
        add_history(line);
    }
    editor.lines_->add(std::string_view(line, length));
    editor.lines_->add("\n");
    std::free(line);
}

void LineEditor::takeTerminalAgain() {
    if (ended_) {
        return;
    }
    // The library's own road back from a stop: the terminal as the editor found it, then in the
    // editor's mode again, as found now.
    rl_cleanup_after_signal();
    rl_reset_after_signal();
    // On the row of the cursor: a fresh one after the job shell's lines, or the line's own when the
    // process was not stopped.
    if (!aside_) {
        rl_clear_visible_line();
        rl_forced_update_display();
    }
    std::fflush(output_);
}

void LineEditor::followWindowSize() {
    if (ended_) {
        return;
    }
    if (aside_) {
        rl_reset_screen_size();
        return;
    }
    // The library's own road: the rows of the line as the old width laid them out are cleared,
    // and the line is drawn again at the new one.
    rl_resize_terminal();
    std::fflush(output_);
}

void LineEditor::putAside() {
    if (ended_ || aside_) {
        return;
    }
    aside_ = true;
    rl_clear_visible_line();
    std::fflush(output_);
}

void LineEditor::putBack() {
    if (!aside_) {
        return;
    }
    aside_ = false;
    rl_forced_update_display();
    std::fflush(output_);
}

}  // namespace ui
