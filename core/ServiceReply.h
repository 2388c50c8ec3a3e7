#pragma once

#include "Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class HttpUtil;

// The acceptance check of a reply of the system's own service or of the payment service, which
// says WHICH check failed, so that callers can branch on it. The checks run in this order:
//   status       the status is not 200 (only when the rule asks for 200)
//   emptyBody    the body is empty (only when the rule asks for a body)
//   undecryptable the decryption gives nothing or an empty text
//   missingText  the decrypted text lacks the rule's substring (a plain test made before parsing)
//   notAnObject  the text does not parse as a JSON object
//   emptyObject  the object has no member
// A reply that passes them all is `accepted` and carries its object. The decrypted text is never
// logged by this class.
class ServiceReply {
public:
    enum class Check { accepted, status, emptyBody, undecryptable, missingText, notAnObject, emptyObject };

    struct Rule {
        bool needsStatus200 = true;
        bool needsBody = true;
        // Empty: no substring test.
        std::string mustContain;
    };

    // Decrypts a body into its text; nothing (or an empty text) when it does not decrypt.
    using Decrypt = std::function<std::optional<std::string>(std::string_view body)>;

    static ServiceReply read(int status, std::string_view body, const Rule& rule, const Decrypt& decrypt);
    // The same with the status and body of a finished exchange.
    static ServiceReply read(const HttpUtil& util, const Rule& rule, const Decrypt& decrypt);

    Check check() const { return check_; }
    bool accepted() const { return check_ == Check::accepted; }
    explicit operator bool() const { return accepted(); }
    // The reply's object; a null Value unless accepted.
    const fnd::Value& object() const { return object_; }
    // A word for the failed check ("accepted", "status", "empty body", ...), for logs and tests.
    static const char* describe(Check check);

private:
    ServiceReply(Check check, fnd::Value object) : check_(check), object_(std::move(object)) {}

    Check check_;
    fnd::Value object_;
};
