/*
 * Both show overloads ignore their arguments and call test(), which sets the result to 0.
 */
#include "CBDialogNone.h"

void CBDialogNone::show(const std::string& title, const std::string& message) {
    (void)title;
    (void)message;
    test();
}

void CBDialogNone::show(std::int32_t type, const std::string& title, const std::string& message) {
    (void)type;
    (void)title;
    (void)message;
    test();
}
