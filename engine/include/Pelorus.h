#pragma once

// Pelorus, the WISPr engine library: the whole public interface. A host program links the library
// (pkg-config "pelorus") and includes this header or the ones below; it hands the engine its keys,
// probe address and management server values through these classes.
#include "CUpgradeController.h"
#include "NSWISPrEngine.h"
#include "WISPrEngineObserver.h"
#include "WISPrEngineSettings.h"
