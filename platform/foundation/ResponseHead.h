#pragma once

#include "URLHeaders.h"

#include <string_view>
#include <vector>

namespace fnd {

// The head of an HTTP answer read line by line as it arrives (a line may keep its CR LF): a status
// line starts a new answer, dropping what was read before (an interim 1xx answer, a redirect's);
// "Name: value" lines add a field, a line starting with a blank or tab continues the last field,
// and the empty line ends the head of a final answer. Lines after the end (trailer fields of a
// chunked body) and lines without a colon are ignored.
class ResponseHead {
public:
    enum class Line {
        Status,   // began a new answer
        Field,    // added to or continued a field
        End,      // ended the head of a final (not 1xx) answer
        Ignored,  // anything else
    };

    Line read(std::string_view line);
    void clear();

    // The status code of the status line ("HTTP/1.1 404 Not Found", "HTTP/2 200"), 0 when it had
    // none.
    int status() const { return status_; }
    // Sets the status for an answer whose head never came (libcurl's own code).
    void setStatus(int status) { status_ = status; }
    const std::vector<URLHeaders::Field>& fields() const { return fields_; }
    bool complete() const { return complete_; }

private:
    int status_ = 0;
    std::vector<URLHeaders::Field> fields_;
    bool complete_ = false;
};

}  // namespace fnd
