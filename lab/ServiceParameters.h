#pragma once

#include "OwnServiceFake.h"

#include <nlohmann/json.hpp>

#include <string>

namespace lab {

// The parameters ("ex") of an own-service envelope, as the operations' handlers read them.
struct ServiceParameters {
    // The "ex" object of the envelope; an empty object when it has none or another value.
    static nlohmann::json of(const OwnServiceFake::Envelope& envelope)
    {
        const nlohmann::json request = nlohmann::json::parse(envelope.json, nullptr, false);
        const nlohmann::json parameters = request.is_object() ? request.value("ex", nlohmann::json::object())
                                                              : nlohmann::json::object();
        return parameters.is_object() ? parameters : nlohmann::json::object();
    }
    // The text member `key` of `parameters`; empty when missing or not a text.
    static std::string text(const nlohmann::json& parameters, const char* key)
    {
        const auto found = parameters.find(key);
        return found != parameters.end() && found->is_string() ? found->get<std::string>() : std::string();
    }
};

} // namespace lab
