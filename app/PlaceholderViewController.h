#pragma once

#include "ViewController.h"

// The screen shown until the root tab controller exists: the application's name and version.
class PlaceholderViewController : public ui::ViewController {
public:
    PlaceholderViewController();
    std::string className() const override { return "PlaceholderViewController"; }

    void loadView() override;
};
