#pragma once

#include "BRQWISPrResponse.h"

// A logoff notification (130).
class BRQWISPrLogoffResponse : public BRQWISPrResponse {};
