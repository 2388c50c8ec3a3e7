#pragma once

#include "Value.h"

namespace benchfloor {

// The Explore tab's caches of the user defaults as the service fills them, `items` entries in all
// over the "appsDic", "surfingsDic" and "activesDic" tabs: a dictionary of those three keys.
fnd::Value exploreCaches(int items);

}  // namespace benchfloor
