#include "NavigationBarAppearance.h"

namespace ui {

NavigationBarAppearance& NavigationBarAppearance::shared() {
    static NavigationBarAppearance appearance;
    return appearance;
}

}  // namespace ui
