#include "UiLog.h"

#include <iostream>

namespace ui {

void warn(const std::string& message) { std::cerr << "ui: " << message << std::endl; }

}  // namespace ui
