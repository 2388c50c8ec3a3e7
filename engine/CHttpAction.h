#pragma once

#include <string>

// The next step of the WISPr login client: one HTTP request.
struct CHttpAction {
    std::string Url;
    std::string Method;  // "GET" or "POST"
    std::string Data;    // the body of a POST
    int Delay = 0;       // seconds to wait before the step (authentication polls only)

    void Clean();
};
