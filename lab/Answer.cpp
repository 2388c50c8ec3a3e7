#include "Answer.h"

namespace lab {

Answer Answer::make(int status, std::string body, std::string contentType)
{
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    if (!contentType.empty())
        answer.headers.emplace_back("Content-Type", std::move(contentType));
    return answer;
}

Answer Answer::page(const std::string& title, const std::string& text)
{
    return make(200,
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title
                    + "</h1><p>" + text + "</p></body></html>",
                "text/html; charset=utf-8");
}

Answer Answer::redirect(int status, std::string location)
{
    Answer answer;
    answer.status = status;
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

Answer Answer::hang()
{
    Answer answer;
    answer.kind = Kind::Hang;
    return answer;
}

Answer Answer::reset()
{
    Answer answer;
    answer.kind = Kind::Reset;
    return answer;
}

Answer Answer::endless(std::string piece, std::string contentType)
{
    Answer answer = make(200, std::move(piece), std::move(contentType));
    answer.repeatsWithoutEnd = true;
    return answer;
}

Answer Answer::trickle(std::string piece, std::chrono::milliseconds interval, std::string contentType)
{
    Answer answer = endless(std::move(piece), std::move(contentType));
    answer.byteInterval = interval;
    return answer;
}

Answer Answer::withHeader(std::string name, std::string value) const
{
    Answer answer = *this;
    answer.headers.emplace_back(std::move(name), std::move(value));
    return answer;
}

Answer Answer::gzipped() const
{
    Answer answer = *this;
    answer.gzip = true;
    return answer;
}

Answer Answer::heldUntilRelease() const
{
    Answer answer = *this;
    answer.held = true;
    return answer;
}

} // namespace lab
