#pragma once

#include "Fake.h"
#include "HttpServer.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lab {

// The system's own service: POST "/wlanapi/eservice" with the RSA-encrypted JSON envelope as the
// body. The fake deciphers the envelope with the private key made at build time next to the
// bundle's "zentravo.puk", checks the envelope's members and its chunking, hands the envelope to
// the handler of its operation and answers the handler's JSON text sealed by OwnServiceCipher.
// An envelope that does not decipher or check out is answered 400 with the problems as text.
// Operations without a handler are answered {"result": -1, "description": "unknown operation"}.
// A body longer than kLargestBody is answered 413 and reaches neither the record nor a handler.
// Settings under "/service" (host, port, baseUrl).
class OwnServiceFake : public Fake {
public:
    // The client sets no bound of its own on an envelope: a feedback goes out whole, and one of a
    // few thousand Chinese characters already makes an envelope over cpp-httplib's 8 KB for a form.
    // The service takes what a real one takes, bounded only so that no request holds the lab's
    // memory without end.
    static constexpr std::size_t kLargestBody = 1024 * 1024;

    // How the next answer to an operation goes wrong.
    enum class Failure {
        ServerError,    // status 500 with a plain text body
        Empty,          // status 200 with no body
        Undecryptable,  // an IV followed by ciphertext that is not a whole number of AES blocks
        NoResult,       // a sealed JSON object without "result"
        NotObject,      // a sealed JSON array that mentions "result"
    };

    // One envelope as the fake received it.
    struct Envelope {
        std::string json;                  // the deciphered JSON text (empty when it did not decipher)
        std::string operation;             // "op"
        std::string ts;                    // "ts" as decimal text
        std::vector<size_t> chunkSizes;    // plain bytes carried by each RSA block, in order
        std::vector<std::string> problems; // what did not check out; empty for a good envelope
    };

    // Returns the reply's JSON text for an envelope that checked out.
    using Handler = std::function<std::string(const Envelope&)>;

    // The private key the build wrote beside the bundle's certificate.
    static std::string defaultPrivateKeyFile();

    explicit OwnServiceFake(const std::string& privateKeyFile = defaultPrivateKeyFile());
    ~OwnServiceFake() override;

    std::string name() const override;
    void addSettings(DeploymentSettings& settings) const override;

    HttpServer& http();
    // RSA block size of the service key, in bytes.
    int blockSize() const;

    void handle(const std::string& operation, Handler handler);
    void failNext(const std::string& operation, Failure failure);
    // The handler's next answer to `operation` is held until http().release().
    void holdNext(const std::string& operation);
    // The next envelope of `operation` reaches no handler: its connection is held without an answer
    // (Answer::hang) until http().release(), as a service that never took the request up.
    void hangNext(const std::string& operation);
    std::vector<Envelope> envelopes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    HttpServer http_;
};

} // namespace lab
