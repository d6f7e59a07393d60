/*
 * Opens a screen by route name, checking the route and the stack first so that no screen is built
 * in vain.
 */
#include "clinic/ui/common/routes.h"

#include "clinic/ui/common/screen_nav.h"

namespace clinicui {

bool openRoute(QWidget* context, Clinic& clinic, const QString& name, const QString& id) {
    const auto found = routes().constFind(name);
    if (found == routes().cend() || !stackOf(context)) return false;
    pushScreen(context, (*found)(clinic, id));
    return true;
}

} // namespace clinicui
