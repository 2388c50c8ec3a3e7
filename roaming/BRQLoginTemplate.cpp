#include "BRQLoginTemplate.h"

#include "PercentEncoding.h"

std::string BRQLoginTemplate::fill(std::string_view form, const std::vector<std::string>& values) {
    std::string body;
    body.reserve(form.size() + 64);
    std::size_t next = 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '%' && i + 1 < form.size()) {
            if (form[i + 1] == '@') {
                if (next < values.size()) body += fnd::PercentEncoding::encode(values[next]);
                ++next;
                ++i;
                continue;
            }
            if (form[i + 1] == '%') {
                body += '%';
                ++i;
                continue;
            }
        }
        body += form[i];
    }
    return body;
}
