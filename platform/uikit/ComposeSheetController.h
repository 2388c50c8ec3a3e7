#pragma once

#include "Control.h"
#include "RecipientsLine.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class Label;

// The sheet inside the system composers, shown inside the application: a recipients' line
// ("收件人:") a person types into, the composer's other fields as labelled lines below it, a cancel
// item on the left and a send item on the right of the navigation bar, enabled only while the
// recipients' line names one or more.
class ComposeSheetController : public ViewController {
public:
    static constexpr const char* kRecipientsLabel = "收件人:";

    ComposeSheetController(std::string title, std::function<void()> onCancel, std::function<void()> onSend);
    ~ComposeSheetController() override;
    std::string className() const override { return "ComposeSheetController"; }

    // The recipients the program gives (shown apart by ", ").
    void setRecipients(const std::vector<std::string>& recipients);
    // The recipients on their line (see RecipientsLine), read when asked.
    std::vector<std::string> recipients() const;
    // Replaces the fields shown below the recipients ("label", "text").
    void setFields(std::vector<std::pair<std::string, std::string>> fields);
    void loadView() override;

private:
    void rebuild();
    void recipientsChanged();

    RecipientsLine recipientsLine_;
    // The sheet's action on its recipients' line, which may outlive it in a view tree that was not
    // taken down.
    Control::ActionId recipientsAction_ = 0;
    std::shared_ptr<Label> recipientsLabel_;
    std::vector<std::pair<std::string, std::string>> fields_;
    std::vector<std::shared_ptr<Label>> lines_;
};

}  // namespace ui
