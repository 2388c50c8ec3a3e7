#pragma once

#include "RecordedRequest.h"

#include <string>
#include <utility>
#include <vector>

namespace lab {

// One request as the engine's management client sends it: an HTTP POST whose body is "action=NN"
// followed by an XML document "<message>" with one element per field.
struct ManagementServerRequest {
    // Method, target, headers and the body of Content-Length bytes.
    RecordedRequest request;
    // The bytes as they arrived, the engine's four bytes after the body included.
    std::string raw;
    // NN of "action=NN"; -1 when the body does not begin with it.
    int action = -1;
    // The text after "action=NN".
    std::string xml;
    // The child elements of the document's root in order, their texts with the five XML entities
    // decoded.
    std::vector<std::pair<std::string, std::string>> fields;

    // The text of the first field named `name`; empty when absent.
    std::string field(const std::string& name) const;
    // The names of the fields in order.
    std::vector<std::string> fieldNames() const;

    // Reads the bytes of one connection.
    static ManagementServerRequest parse(const std::string& raw);
};

} // namespace lab
