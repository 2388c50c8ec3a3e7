#pragma once

#include "BRQWISPrResponse.h"

// An abort-login reply (150).
class BRQWISPrAbortResponse : public BRQWISPrResponse {};
