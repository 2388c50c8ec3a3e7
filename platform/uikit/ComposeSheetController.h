#pragma once

#include "ViewController.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The sheet inside the system composers: their fields as labelled lines, a cancel item on the left
// and a send item on the right of the navigation bar. Its first appearance tells the application
// that the composer, named `opening` ("the mail composer"), opened outside it.
class ComposeSheetController : public ViewController {
public:
    ComposeSheetController(std::string title, std::string opening, std::function<void()> onCancel,
                           std::function<void()> onSend);
    std::string className() const override { return "ComposeSheetController"; }

    // Replaces the shown fields ("label", "text").
    void setFields(std::vector<std::pair<std::string, std::string>> fields);
    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void rebuild();

    std::string opening_;
    bool appeared_ = false;
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace ui
