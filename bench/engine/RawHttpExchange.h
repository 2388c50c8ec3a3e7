#pragma once

#include <openssl/ssl.h>

#include <string>

// One HTTP/1.0 exchange the way the engine makes it, with nothing else around it: a fresh TCP
// connection to 127.0.0.1:`port` (TLS through `tls` when it is not null, the peer checked against
// its trust), the request's bytes written as given, the answer read up to its Content-Length (to
// the close when it has none), then the close. The answer's bytes go into `answer`; false when any
// step failed.
bool rawHttpExchange(int port, SSL_CTX* tls, const std::string& request, std::string& answer);
