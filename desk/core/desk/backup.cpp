// Backups: a consistent daily copy of the database in the user's Documents folder, seven
// newest kept, and the copy made before an update.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/db/local_db.h"

#include <QDir>
#include <QFile>
#include <filesystem>

namespace {
constexpr int kKeep = 7;
}

QString Desk::backupDir() {
    QString profile = qEnvironmentVariable("USERPROFILE");
    if (profile.isEmpty()) profile = qEnvironmentVariable("HOME");
    if (profile.isEmpty()) return {};
    return QDir(profile).filePath(QStringLiteral("Documents/Quorvel Backups/Clinic"));
}

QCoro::Task<void> Desk::backup(bool force) {
    try {
        const QString folder = backupDir();
        if (folder.isEmpty() || !QDir().mkpath(folder)) co_return;
        // The copies hold the same health data as the database: private to the user, and
        // copies made before that rule are closed too.
        LocalDb::restrict(folder);
        const QDir dir(folder);
        for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files))
            LocalDb::restrict(f.absoluteFilePath());
        const QString name = QStringLiteral("quorvel-clinic-") + util::today() +
                             (force ? QStringLiteral("-before-update.db") : QStringLiteral(".db"));
        const QString path = dir.filePath(name);
        if (QFile::exists(path) && !force) co_return;

        // The copy is written under another name and renamed over the final one, so an
        // interrupted copy never replaces a good one.
        const QString part = path + QStringLiteral(".part");
        QFile::remove(part);
        m_db->exec(QStringLiteral("VACUUM INTO ?"), {QDir::toNativeSeparators(part)});
        LocalDb::restrict(part);
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(part.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()), ec);
        if (ec) {
            QFile::remove(part);
            co_return;
        }

        QStringList copies;
        for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files))
            copies << f.absoluteFilePath();
        std::sort(copies.begin(), copies.end(), std::greater<>());
        for (qsizetype k = kKeep; k < copies.size(); ++k)
            QFile::remove(copies[k]);

        m_db->put(kv::lastBackup, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    } catch (...) {
        // Backups are silent: no copy and no "last_backup" on failure.
    }
    co_return;
}
