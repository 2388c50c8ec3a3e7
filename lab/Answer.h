#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace lab {

// What a lab HTTP server does with one request: answer it (status, headers, body), hold the
// connection without answering (`hang`), or close the connection without any answer (`reset`).
// Content-Length and Connection are written by the server itself.
struct Answer {
    enum class Kind { Respond, Hang, Reset };

    Kind kind = Kind::Respond;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Sends the body gzip-encoded with "Content-Encoding: gzip".
    bool gzip = false;
    // Holds the answer until HttpServer::release() (or closes without it when the server stops).
    bool held = false;
    // Sends the body over and over, chunked and without end, until the client goes away.
    bool repeatsWithoutEnd = false;
    // When above zero, the body goes out one byte at a time, this long apart (real time).
    std::chrono::milliseconds byteInterval{0};

    static Answer make(int status, std::string body = {}, std::string contentType = "text/plain");
    static Answer redirect(int status, std::string location);
    // A 200 answer of a small HTML page in UTF-8: `title` as its title and heading, `text` its one
    // paragraph (both written as they are: the lab's own texts).
    static Answer page(const std::string& title, const std::string& text);
    // Holds the connection without answering until the server stops or release() is called,
    // then closes it.
    static Answer hang();
    // Resets the connection (TCP RST) without any answer.
    static Answer reset();
    // A 200 answer of `contentType` whose body is `piece` repeated without end and without a
    // length, as a broken or hostile gateway may send.
    static Answer endless(std::string piece, std::string contentType = "text/html");
    // A 200 answer of `contentType` whose body is `piece` repeated without end, sent one byte
    // every `interval`: a trickling gateway that never lets the client's idle limit run out.
    static Answer trickle(std::string piece, std::chrono::milliseconds interval, std::string contentType = "text/html");

    Answer withHeader(std::string name, std::string value) const;
    Answer gzipped() const;
    Answer heldUntilRelease() const;
};

} // namespace lab
