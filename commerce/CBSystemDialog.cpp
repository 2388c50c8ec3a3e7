/*
 * Every call, test included, reaches the three-argument show, which forwards to the silent inner
 * dialog and copies its result.
 */
#include "CBSystemDialog.h"

void CBSystemDialog::test() { show(0, "Test", "No message"); }

void CBSystemDialog::show(const std::string& title, const std::string& message) { show(0, title, message); }

void CBSystemDialog::show(std::int32_t type, const std::string& title, const std::string& message) {
    inner_.show(type, title, message);
    result_ = inner_.result();
}
