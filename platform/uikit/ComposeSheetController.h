#pragma once

#include "Control.h"
#include "RecipientsLine.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Label;
class TextField;
class TextView;

// The sheet inside the system composers, shown inside the application: a recipients' line
// ("收件人:"), a mail's subject line ("主题:") and the message's text ("正文" while empty), each an
// input a person edits; the composer's other fields as labelled lines above the subject and below
// the text; a cancel item on the left and a send item on the right of the navigation bar, enabled
// only while the recipients' line names one or more. A mail's sheet is titled by its subject (by
// the title it was made with while that is empty), which follows a person's edit once they leave
// the subject line. At its first appearance the focus goes where a person writes next, as the
// phone's composers open: to the recipients' line while it names nobody, else to the text's end.
class ComposeSheetController : public ViewController {
public:
    static constexpr const char* kRecipientsLabel = "收件人:";
    static constexpr const char* kSubjectLabel = "主题:";
    // What the text's input is called (printed while it is empty).
    static constexpr const char* kTextName = "正文";

    // The fields a composer's sheet has besides the recipients and the text.
    enum class Form { Message, Mail };
    // A line the composer shows and a person does not edit ("label", "text").
    struct Line {
        std::string label;
        std::string text;
    };

    ComposeSheetController(std::string title, Form form, std::function<void()> onCancel,
                           std::function<void()> onSend);
    ~ComposeSheetController() override;
    std::string className() const override { return "ComposeSheetController"; }

    // The recipients the program gives (shown apart by ", ").
    void setRecipients(const std::vector<std::string>& recipients);
    // The recipients on their line (see RecipientsLine), read when asked.
    std::vector<std::string> recipients() const;
    // A mail's subject (a message has none).
    const std::string& subject() const;
    void setSubject(std::string subject);
    const std::string& text() const;
    void setText(std::string text);
    // Replaces the lines shown above the subject and below the text.
    void setLines(std::vector<Line> above, std::vector<Line> below);

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void layOut();
    void recipientsChanged();
    void showSubjectAsTitle();
    std::shared_ptr<Label> addLine(const std::string& text, double y, double width);

    std::string untitled_;
    Form form_;
    bool appeared_ = false;
    RecipientsLine recipientsLine_;
    // The sheet's actions on its inputs, which may outlive it in a view tree that was not taken down.
    Control::ActionId recipientsAction_ = 0;
    Control::ActionId subjectAction_ = 0;
    std::shared_ptr<Label> recipientsLabel_;
    // Shown on a mail's sheet only.
    std::shared_ptr<Label> subjectLabel_;
    std::shared_ptr<TextField> subjectField_;
    std::shared_ptr<TextView> textView_;
    std::vector<Line> above_;
    std::vector<Line> below_;
    std::vector<std::shared_ptr<Label>> lines_;
};

}  // namespace ui
