#pragma once

#include "Image.h"
#include "View.h"

// Pictures of views.
class CCAddition {
public:
    // An image of the view's current contents: its bounds' size at the screen's scale.
    static ui::ImagePtr snapshotImage(const ui::View& view);
};
