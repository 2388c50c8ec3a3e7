#pragma once
// The lab as the `tivoro-lab` program runs it (every fake of the catalog, one set of books), with
// clients that speak each fake's wire as the application does: the own service's envelopes (the
// application's own Capi), the payment service's encrypted requests, the SOAP balance request and
// the gateways' pages, each from a loopback address of the test's choice (a device).

#include "LoopbackHttp.h"
#include "TemporaryHome.h"

#include "Lab.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

class OperatorLab {
public:
    static constexpr const char* kDevice = "lab-test-device";
    static constexpr const char* kPhone = "13301234567";

    OperatorLab();
    ~OperatorLab();

    // The lab's deployment settings (laid over the bundle's for the clients).
    const nlohmann::json& settings() const { return settings_; }
    // The port under the settings' JSON pointer (".../port").
    int port(const std::string& pointer) const;
    lab::Lab& lab() { return lab_; }

    // One own-service operation as device `cuid` sends it; the opened reply.
    nlohmann::json own(const std::string& operation, const nlohmann::json& parameters, const std::string& cuid = kDevice);
    // One payment service with the nine common members of device `cuid` added; the opened reply.
    nlohmann::json pay(const std::string& service, const nlohmann::json& members, const std::string& cuid = kDevice);
    // What the operator's SOAP balance service tells of `account`, read as the client reads it.
    std::optional<long long> secondsLeft(const std::string& account);
    // "card.life" of the card: its expiry in seconds since 1970; nothing without "expiredate".
    std::optional<long long> expiry(const std::string& card, const std::string& password);

    // The operator's portal, as the smart client logs on and off, from the device at `from`.
    int portalProbe(const std::string& from);  // status of the connectivity probe
    // The WISPr response code of the login reply (0 when it has none).
    int portalLogin(const std::string& user, const std::string& password, const std::string& from);
    void portalLogoff(const std::string& from);

    // The realm-qualified login name of a time card.
    std::string cardLogin(const std::string& card) const;

private:
    test_support::TemporaryHome home_;
    lab::Lab lab_;
    nlohmann::json settings_;
};

// The value of the WISPr element `name` in `page` (empty when missing).
std::string wisprElement(const std::string& page, const std::string& name);
