#pragma once

#include "CBDialog.h"

// The silent dialog: shows nothing and ends with result 0.
class CBDialogNone : public CBDialog {
public:
    void test() override { result_ = 0; }
    void show(const std::string& title, const std::string& message) override;
    void show(std::int32_t type, const std::string& title, const std::string& message) override;
};
