// quorvel-server: the account server of Quorvel Clinic workstations.
//   serve --data DIR [--host H] [--port N] [--tls-cert F --tls-key F] [--public-url U]
//   demo  --data DIR [--password P]
//   admin --data DIR <command> [options]
#include "admin.h"
#include "args.h"
#include "demo.h"
#include "http.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

const char kUsage[] =
    "usage:\n"
    "  quorvel-server serve --data DIR [--host 127.0.0.1] [--port N] [--tls-cert "
    "FILE --tls-key FILE]\n"
    "                       [--public-url URL] [--page-size N] [--link-seconds N]\n"
    "                       [--workers N] [--keep-versions-hours N]\n"
    "  quorvel-server demo --data DIR [--password PASSWORD]\n"
    "  quorvel-server admin --data DIR <command> [options]   (see README)\n";

// Exit code 2 means the command line was refused and 1 that serve() threw; otherwise the code is
// the one serve() returned. An option such as --port falls back to the value ServerOptions already
// holds, turned into text and parsed again, so its default is kept in that struct alone.
int runServe(const QStringList& args) {
    const Args a(args, {},
                 {"data", "host", "port", "tls-cert", "tls-key", "public-url", "page-size",
                  "link-seconds", "workers", "keep-versions-hours", "header-seconds",
                  "clock-offset-seconds"});
    if (!a.error().isEmpty() || !a.value(QStringLiteral("data"))) {
        if (!a.error().isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(a.error()));
        std::fputs(kUsage, stderr);
        return 2;
    }
    ServerOptions o;
    o.dataDir = *a.value(QStringLiteral("data"));
    o.host = a.value(QStringLiteral("host"), o.host);
    o.port = a.value(QStringLiteral("port"), QString::number(o.port)).toInt();
    o.tlsCert = a.value(QStringLiteral("tls-cert"), QString());
    o.tlsKey = a.value(QStringLiteral("tls-key"), QString());
    o.publicUrl = a.value(QStringLiteral("public-url"), QString());
    while (o.publicUrl.endsWith(QLatin1Char('/')))
        o.publicUrl.chop(1);
    // toInt() yields 0 for text that is not a number, so a mistyped size becomes 1 here and not
    // the default of 500.
    o.pageSize =
        std::max(1, a.value(QStringLiteral("page-size"), QString::number(o.pageSize)).toInt());
    o.linkSeconds = std::max(
        1, a.value(QStringLiteral("link-seconds"), QString::number(o.linkSeconds)).toInt());
    o.workers = std::max(4, a.value(QStringLiteral("workers"), QString::number(o.workers)).toInt());
    // Hours may be fractional: "0.5" gives 1800 seconds, and a negative or unreadable value gives
    // 0.
    o.keepVersionsSeconds =
        qint64(3600 * std::max(0.0, a.value(QStringLiteral("keep-versions-hours"),
                                            QString::number(o.keepVersionsSeconds / 3600.0))
                                        .toDouble()));
    // For the test suite only.
    o.headerSeconds = std::max(
        1, a.value(QStringLiteral("header-seconds"), QString::number(o.headerSeconds)).toInt());
    o.clockOffsetSeconds =
        a.value(QStringLiteral("clock-offset-seconds"), QStringLiteral("0")).toLongLong();
    // The two emptiness tests differ exactly when one of the pair is given without the other; both
    // or neither pass.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty()) {
        std::fputs("--tls-cert and --tls-key go together\n", stderr);
        return 2;
    }
    try {
        return serve(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // arguments() needs the QCoreApplication built above. The program name is dropped here and the
    // command below, so a subcommand receives just its own options.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString cmd = args.takeFirst();
    if (cmd == QLatin1String("serve")) return runServe(args);
    if (cmd == QLatin1String("demo")) return demo::run(args);
    if (cmd == QLatin1String("admin")) return admin::run(args);
    std::fputs(kUsage, stderr);
    return 2;
}
