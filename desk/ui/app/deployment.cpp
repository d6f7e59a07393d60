// Deployment settings with their environment overrides.
#include "desk/ui/app/deployment.h"

#include <QtGlobal>

#ifndef QUORVEL_SERVER_SY
// Supplies the address only when the build has not already defined the macro; setting() then lets
// an environment variable replace it at run time.
#define QUORVEL_SERVER_SY "https://sy.quorvel.app"
#endif
#ifndef QUORVEL_SERVER_PS
#define QUORVEL_SERVER_PS "https://ps.quorvel.app"
#endif
#ifndef QUORVEL_VENDOR_WEB
#define QUORVEL_VENDOR_WEB "https://quorvel.app"
#endif

namespace deployment {

namespace {
// A variable that is unset and one set to nothing both read as empty, so either falls back to the
// built-in text.
QString setting(const char* env, const char* built) {
    const QString value = qEnvironmentVariable(env);
    return value.isEmpty() ? QString::fromUtf8(built) : value;
}
} // namespace

QList<Country> countries() {
    return {
        {QStringLiteral("sy"), QStringLiteral("سوريا"), QStringLiteral("🇸🇾"),
         setting("QUORVEL_SERVER_SY", QUORVEL_SERVER_SY)},
        {QStringLiteral("ps"), QStringLiteral("فلسطين"), QStringLiteral("🇵🇸"),
         setting("QUORVEL_SERVER_PS", QUORVEL_SERVER_PS)},
    };
}

Country country(const QString& code) {
    const QList<Country> all = countries();
    for (const Country& c : all)
        if (c.code == code) return c;
    // An unknown code yields the first entry, `sy`, so the order in countries() also decides the
    // fallback.
    return all.first();
}

QString countryNameOf(const QString& server) {
    const Country ps = country(QStringLiteral("ps"));
    // The addresses must match exactly. If both countries are overridden to one address, the `ps`
    // name wins.
    return server == ps.server ? ps.name : country(QStringLiteral("sy")).name;
}

QString vendorWeb() {
    return setting("QUORVEL_VENDOR_WEB", QUORVEL_VENDOR_WEB);
}

} // namespace deployment
