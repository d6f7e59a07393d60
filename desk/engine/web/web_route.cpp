// route.
#include "desk/engine/web/web_route.h"

// Tries each case that keeps a navigation in the view and sends whatever is left outside.
Route route(const QUrl& current, const QUrl& target) {
    if (current.isEmpty() || target.isEmpty()) return Route::allow;
    if (target.scheme() == QLatin1String("about")) return Route::allow;
    // The application's own pages move among themselves in place.
    if (current.scheme() == QLatin1String("quorvel") && target.scheme() == current.scheme() &&
        target.host() == current.host())
        return Route::allow;
    // The prefix also covers https, so moving between http and https on one host stays in place; a
    // different subdomain does not.
    if (target.scheme().startsWith(QLatin1String("http")) &&
        target.host().compare(current.host(), Qt::CaseInsensitive) == 0)
        return Route::allow;
    return Route::external;
}
