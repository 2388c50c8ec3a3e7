#pragma once

// Pelorus, the WISPr engine library: the public interface.
#include "CManagementDigestKey.h"
#include "CUpgradeController.h"
#include "NSWISPrEngine.h"
#include "WISPrEngineObserver.h"
