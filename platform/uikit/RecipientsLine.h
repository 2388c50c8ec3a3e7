#pragma once

#include "TextFieldDelegate.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TextField;

// The recipients' line of a composer: the text field a person types the recipients into, read as
// entries apart by commas or semicolons (ASCII or wide), with the blanks (spaces, tabs) around them
// left out and empty ones skipped. recipients() reads the whole line; namesAnyone() says whether it
// holds an entry at a cost in proportion to the edits made since it was last asked, not to the
// line: it keeps the length of the run of blanks and separators the line opens with, which an edit
// after that run leaves alone, and looks on only from there. So a person's typing and deleting at
// the line's end costs each character its own length, whatever the line's.
//
// The line is its field's delegate for as long as it lives (it refuses no edit); the field's text
// changes only through set() and a person's edits (TextField's typing and clear button).
class RecipientsLine : public TextFieldDelegate {
public:
    RecipientsLine();
    ~RecipientsLine() override;
    RecipientsLine(const RecipientsLine&) = delete;
    RecipientsLine& operator=(const RecipientsLine&) = delete;

    // Recipients as a composer shows them: apart by ", ".
    static std::string joined(const std::vector<std::string>& recipients);

    const std::shared_ptr<TextField>& field() const { return field_; }
    // The program puts `recipients` on the line (joined).
    void set(const std::vector<std::string>& recipients);
    std::vector<std::string> recipients() const;
    bool namesAnyone();

    bool textFieldShouldChangeCharactersInRange(TextField& textField, TextRange range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(TextField& textField) override;

private:
    // An edit is about to change the line from the UTF-16 unit `location` on.
    void changesFrom(std::size_t location);

    std::shared_ptr<TextField> field_;
    // The line's first openingUnits_ characters, openingBytes_ bytes, are blanks and separators
    // (each one UTF-16 unit).
    std::size_t openingBytes_ = 0;
    std::size_t openingUnits_ = 0;
    // Whether what follows that opening run is known since the last edit: the line's end, or the
    // first character of an entry (named_).
    bool known_ = true;
    bool named_ = false;
};

}  // namespace ui
