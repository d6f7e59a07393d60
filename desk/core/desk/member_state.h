// Reading a member record as the server sends it, in one place for the Desk, the clinic
// repository and the command line.
#pragma once

#include <QJsonValue>

namespace members {

// Whether a member record's "is_active" says the member was stopped: false, 0, "0" or
// "false". A record without it is active.
[[nodiscard]] inline bool inactive(const QJsonValue& v) {
    if (v.isBool()) return !v.toBool();
    if (v.isDouble()) return v.toDouble() == 0;
    if (v.isString())
        return v.toString() == QLatin1String("0") || v.toString() == QLatin1String("false");
    return false;
}

} // namespace members
