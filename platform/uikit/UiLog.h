#pragma once

#include <string>

namespace ui {

// Warnings of the interface layer about misuse that the phone platform also only logs (presenting
// twice, presenting from outside a window); written to the process's log (fnd::Log) with the prefix
// "ui: ".
void warn(const std::string& message);

}  // namespace ui
