#include "CommandLines.h"

#include <utility>

namespace ui {

void CommandLines::add(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view part = bytes.substr(0, newline);
        if (!partialTooLong_ && partial_.size() + part.size() > kLongest) {
            partialTooLong_ = true;
            std::string().swap(partial_);
        }
        if (!partialTooLong_) {
            partial_.append(part);
        }
        if (newline == std::string_view::npos) {
            return;
        }
        endLine();
        bytes.remove_prefix(newline + 1);
    }
}

void CommandLines::finish() {
    if (partialTooLong_ || !partial_.empty()) {
        endLine();
    }
}

CommandLines::Line CommandLines::pop() {
    Line line = std::move(lines_.front());
    lines_.pop_front();
    queuedBytes_ -= line.text.size();
    return line;
}

void CommandLines::endLine() {
    Line line{std::exchange(partial_, {}), std::exchange(partialTooLong_, false)};
    const std::size_t start = line.text.find_first_not_of(" \t\r");
    if (!line.tooLong && (start == std::string::npos || line.text[start] == '#')) {
        return;
    }
    queuedBytes_ += line.text.size();
    lines_.push_back(std::move(line));
}

}  // namespace ui
