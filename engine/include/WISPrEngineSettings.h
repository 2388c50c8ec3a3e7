#pragma once

#include <string>

// What the host program hands the engine from its own deployment settings. The engine reads no
// settings of its own: without a valid key table no rules file loads (every SSID question answers
// false), and without a probe address every login fails at its first request.
struct WISPrEngineSettings {
    // The rules file's RC4 key table: 256 bytes as 512 hexadecimal characters.
    std::string rulesKeyTable;
    // The outside address a login fetches first; the gateway intercepts it. It is also sent as the
    // login form's originating server.
    std::string probeUrl;
};
