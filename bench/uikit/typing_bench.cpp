// Typing a long text as the shell's "type" does, one character at a time, each offered to the
// input's delegate: into a text field over its text (with a delegate that refuses nothing and one
// that keeps to digits, as the account forms' fields are asked), at a text field's end, into a
// text view, and into the recipients' line of the mail composer as the shell's "type 收件人 = ..."
// reaches it (through the driver, with the composer's send item following the line). Texts from
// 4,000 to 256,000 characters, ASCII, Chinese and outside the basic plane; the complexity line after
// each group says how the time grows with the text.

#include <benchmark/benchmark.h>

#include "Application.h"
#include "Driver.h"
#include "MailComposeViewController.h"
#include "TextField.h"
#include "TextFieldDelegate.h"
#include "TextView.h"
#include "Unicode.h"
#include "ViewController.h"
#include "Window.h"

#include "Clock.h"
#include "RunLoop.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::string textOf(const std::string& character, std::int64_t characters) {
    std::string text;
    for (std::int64_t i = 0; i < characters; ++i) text += character;
    return text;
}

// Keeps the field to digits, asking about each character as a person types it.
class DigitsOnly : public ui::TextFieldDelegate {
public:
    bool textFieldShouldChangeCharactersInRange(ui::TextField&, ui::TextRange, const std::string& replacement) override {
        return replacement.find_first_not_of("0123456789") == std::string::npos;
    }
};

void typedOverAField(benchmark::State& state, const std::string& character, bool digitsOnly) {
    const std::string text = textOf(character, state.range(0));
    DigitsOnly delegate;
    for (auto _ : state) {
        auto field = std::make_shared<ui::TextField>();
        if (digitsOnly) field->setDelegate(&delegate);
        field->setText("13301234567");
        field->replaceAllText(text);
        benchmark::DoNotOptimize(field->text().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(typedOverAField, ascii, std::string("7"), false)
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(typedOverAField, chinese, std::string("\xe5\xa4\xa9"), false)
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(typedOverAField, digits_only, std::string("7"), true)
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);

void typedAtAFieldsEnd(benchmark::State& state) {
    const std::string text = textOf("a", state.range(0));
    for (auto _ : state) {
        auto field = std::make_shared<ui::TextField>();
        field->setText(text);
        field->insertText(text);
        benchmark::DoNotOptimize(field->text().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(typedAtAFieldsEnd)->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);

void typedIntoATextView(benchmark::State& state) {
    const std::string text = textOf("\xf0\x9f\x98\x80", state.range(0));  // outside the basic plane
    for (auto _ : state) {
        auto view = std::make_shared<ui::TextView>();
        view->replaceAllText(text);
        benchmark::DoNotOptimize(view->text().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(typedIntoATextView)->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);

// A key window showing the mail composer, on virtual time, for the driver to type into.
class ComposerOnScreen {
public:
    ComposerOnScreen() {
        fnd::RunLoop::main();
        fnd::Clock::useVirtualTime(1'700'000'000.0);
        ui::Application::sharedApplication().reset();
        window_ = ui::Window::make();
        window_->makeKeyAndVisible();
        window_->setRootViewController(screen_);
        screen_->presentViewController(std::make_shared<ui::MailComposeViewController>(), false);
        driver_.settle();
    }
    ~ComposerOnScreen() {
        window_->setRootViewController(nullptr);
        window_.reset();
        driver_.settle();
        ui::Application::sharedApplication().reset();
        fnd::Clock::useRealTime();
    }
    ui::Driver& driver() { return driver_; }

private:
    std::shared_ptr<ui::ViewController> screen_ = std::make_shared<ui::ViewController>();
    ui::WindowPtr window_;
    ui::Driver driver_;
};

// `entry` repeated to `characters` characters (the last one cut short).
std::string recipientsOf(const std::string& entry, std::int64_t characters) {
    const std::vector<std::string> each = ui::Unicode::characters(entry);
    std::string text;
    for (std::int64_t i = 0; i < characters; ++i) text += each[std::size_t(i) % each.size()];
    return text;
}

void typedIntoTheRecipientsLine(benchmark::State& state, const std::string& entry) {
    const std::string text = recipientsOf(entry, state.range(0));
    ComposerOnScreen composer;
    for (auto _ : state) {
        composer.driver().typeInto("收件人", text);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK_CAPTURE(typedIntoTheRecipientsLine, addresses, std::string("friend@mail.example, "))
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(typedIntoTheRecipientsLine, one_astral_name, std::string("\xf0\x9f\x98\x80"))
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);
// Separators alone name nobody: the send item stays off while the whole line is looked at.
BENCHMARK_CAPTURE(typedIntoTheRecipientsLine, separators_only, std::string(" ,；"))
    ->Arg(4000)->Arg(16000)->Arg(64000)->Arg(256000)->Complexity(benchmark::oN);

}  // namespace
