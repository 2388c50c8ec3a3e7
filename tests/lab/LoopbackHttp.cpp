#include "LoopbackHttp.h"

#include "LoopbackClient.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

LoopbackHttp::Reply LoopbackHttp::exchange(int port, const std::string& method, const std::string& target,
                                           const std::map<std::string, std::string>& headers, const std::string& body,
                                           const std::string& from, const std::string& trailer)
{
    LoopbackClient client(port, from);
    std::string request = method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    if (method == "POST")
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    client.send(request + "\r\n" + body + trailer);
    const std::string answer = client.readAll();

    Reply reply;
    const std::size_t headEnd = answer.find("\r\n\r\n");
    std::istringstream head(answer.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    const std::size_t space = line.find(' ');
    reply.status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t value = line.find_first_not_of(' ', colon + 1);
        reply.headers[name] = value == std::string::npos ? std::string() : line.substr(value);
    }
    reply.body = headEnd == std::string::npos ? std::string() : answer.substr(headEnd + 4);
    return reply;
}

LoopbackHttp::Reply LoopbackHttp::get(int port, const std::string& target, const std::string& from,
                                      const std::string& trailer)
{
    return exchange(port, "GET", target, {}, {}, from, trailer);
}
