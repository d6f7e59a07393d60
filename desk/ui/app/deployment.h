// Deployment settings: the account servers of the two countries and the vendor's web
// address. Fixed at build time (CMake options); the environment variables
// QUORVEL_SERVER_SY, QUORVEL_SERVER_PS and QUORVEL_VENDOR_WEB replace them for development
// and tests.
#pragma once

#include <QList>
#include <QString>

namespace deployment {

struct Country {
    QString code;   // "sy", "ps"
    QString name;   // Arabic name
    QString flag;   // flag emoji (carried, not shown)
    QString server; // account server address
};

// The two countries in their fixed order.
[[nodiscard]] QList<Country> countries();
[[nodiscard]] Country country(const QString& code);
// The Arabic name of the country whose server is `server`: Palestine for its server,
// Syria for any other.
[[nodiscard]] QString countryNameOf(const QString& server);
[[nodiscard]] QString vendorWeb();

} // namespace deployment
