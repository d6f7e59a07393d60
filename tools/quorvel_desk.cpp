// quorvel-desk: the same Desk as the application, driven from the command line.
#include "db/local_db.h"
#include "desk/desk.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <exception>

namespace {

void print(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: quorvel-desk status\n", stderr);
    return 2;
}

int status(Desk& desk) {
    print(QJsonObject{
        {"stage", stageName(desk.stage())},
        {"workspace", desk.wsName()},
        {"workspace_slug", desk.wsSlug()},
        {"pending", desk.pending()},
        {"last_sync", desk.lastSync() ? QJsonValue(desk.lastSync()->toString(Qt::ISODate))
                                      : QJsonValue(QJsonValue::Null)},
        {"sync_state", syncStateName(desk.syncState())},
        {"data", desk.db().path()},
    });
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel Clinic"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) return usage();
    try {
        auto desk = Desk::boot();
        if (args.at(1) == QLatin1String("status")) return status(*desk);
        return usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-desk: %s\n", e.what());
        return 1;
    }
}
