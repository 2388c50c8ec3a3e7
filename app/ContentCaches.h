#pragma once

#include "UserDefaults.h"

// The user defaults that hold what the services sent and will send again: the launch advertisement
// and its page, its tracking addresses, the banners of the connection and Explore screens and the
// Explore tab's lists. They are caches, kept apart from the settings (UserDefaults::keepApart), so
// that however long the lists grow, a login or a launch neither reads nor writes them.
class ContentCaches {
public:
    ContentCaches() = delete;

    static void keepApart(fnd::UserDefaults& defaults);
};
