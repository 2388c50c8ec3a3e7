#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fnd {

// The parts of an absolute address, read by libcurl's URL parser (any scheme, so that the
// application's own schemes read too). The host is lower-cased; the path is "/" when the address
// gives none. Query items keep their order and are percent-decoded ('+' as a space).
class URLComponents {
public:
    // Nothing for text that is no absolute address.
    static std::optional<URLComponents> parse(const std::string& url);

    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    // The port written in the address, or the scheme's default (0 when it has none).
    int port() const { return port_; }
    const std::string& path() const { return path_; }
    // The raw query (without '?'), empty when none.
    const std::string& query() const { return query_; }
    const std::vector<std::pair<std::string, std::string>>& queryItems() const { return queryItems_; }
    // The value of the first query item called `name`.
    std::optional<std::string> queryValue(const std::string& name) const;

private:
    std::string scheme_;
    std::string host_;
    int port_ = 0;
    std::string path_;
    std::string query_;
    std::vector<std::pair<std::string, std::string>> queryItems_;
};

}  // namespace fnd
