#include "UiLog.h"

#include "Log.h"

namespace ui {

void warn(const std::string& message) { fnd::Log::warning("ui: " + message); }

}  // namespace ui
