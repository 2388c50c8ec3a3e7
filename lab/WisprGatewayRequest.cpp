#include "WisprGatewayRequest.h"

#include "FormDecoding.h"

#include <sstream>

namespace lab {

namespace {

std::string withoutLineEnd(std::string line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

bool WisprGatewayRequest::parseHead(const std::string& head, RecordedRequest& into)
{
    std::istringstream lines(head);
    std::string line;
    if (!std::getline(lines, line))
        return false;
    std::istringstream requestLine(withoutLineEnd(line));
    if (!(requestLine >> into.method >> into.target >> into.version))
        return false;
    const std::size_t question = into.target.find('?');
    into.path = into.target.substr(0, question);
    into.query = question == std::string::npos ? std::string() : into.target.substr(question + 1);
    while (std::getline(lines, line)) {
        line = withoutLineEnd(line);
        const std::size_t colon = line.find(':');
        if (line.empty() || colon == std::string::npos)
            continue;
        const std::size_t valueStart = line.find_first_not_of(" \t", colon + 1);
        into.headers.emplace_back(line.substr(0, colon),
                                  valueStart == std::string::npos ? std::string() : line.substr(valueStart));
    }
    return true;
}

std::string WisprGatewayRequest::formField(const std::string& body, const std::string& name)
{
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos && formDecoded(pair.substr(0, equals)) == name)
            return formDecoded(pair.substr(equals + 1));
        start = end + 1;
    }
    return {};
}

} // namespace lab
