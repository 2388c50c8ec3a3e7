#include "ApplicationMain.h"
#include "PlaceholderAppDelegate.h"

#include <memory>

int main(int argc, char** argv) {
    return ui::ApplicationMain(argc, argv, [] { return std::make_unique<PlaceholderAppDelegate>(); });
}
