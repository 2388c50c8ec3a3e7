#pragma once

#include "Regex.h"

// The three patterns the hotspot login reads gateway pages with, compiled once per process
// (ignore case) and only read afterwards.
class WisprPatterns {
public:
    // A meta refresh; group 1 is the address after the last "url=" of the line.
    static const fnd::Regex& metaRefresh();
    // A WISPr block: from "<?xml" and white space through the first "</WISPAccessGatewayParam>".
    static const fnd::Regex& wisprBlock();
    // A script that sets window.location.href; group 1 is the address.
    static const fnd::Regex& scriptRedirect();
};
