#pragma once
// One HTTP/1.0 exchange with a lab server on 127.0.0.1, from a chosen loopback address: servers
// (and the lab's gateways) tell clients apart by that address.

#include <map>
#include <string>

struct LoopbackHttp {
    // What the engine's own client sends after each request, which the engine's WISPr gateway
    // waits for before it closes.
    static constexpr const char* kEngineTrailer = "\r\n\r\n";

    struct Reply {
        int status = 0;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    static Reply exchange(int port, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers = {}, const std::string& body = {},
                          const std::string& from = "127.0.0.1", const std::string& trailer = "");
    static Reply get(int port, const std::string& target, const std::string& from = "127.0.0.1",
                     const std::string& trailer = "");
};
