// The navigation rule of embedded pages: the same host stays in place, anything else goes
// to the system's opener for that address.
#pragma once

#include <QUrl>

enum class Route { allow, external };

// `current` is the address the page was opened with (empty before one is known).
[[nodiscard]] Route route(const QUrl& current, const QUrl& target);
