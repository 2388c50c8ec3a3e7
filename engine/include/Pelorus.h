#pragma once

// Pelorus, the WISPr engine library: the public interface.
#include "NSWISPrEngine.h"
#include "WISPrEngineObserver.h"
