#pragma once

#include "CBDialog.h"
#include "CBDialogNone.h"

// The system dialog of the store layer; it hands every call to its silent inner dialog, so
// nothing reaches the screen.
class CBSystemDialog : public CBDialog {
public:
    // Shows type 0, "Test" / "No message".
    void test() override;
    void show(const std::string& title, const std::string& message) override;
    void show(std::int32_t type, const std::string& title, const std::string& message) override;

    const CBDialogNone& inner() const { return inner_; }

private:
    CBDialogNone inner_;
};
