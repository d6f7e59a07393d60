// Backups: a consistent daily copy of the database in the user's Documents folder, seven
// newest kept, and the copy made before an update.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/db/local_db.h"
#include "desk/core/util/worker.h"

#include <sqlite3.h>

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <filesystem>

namespace {
constexpr int kKeep = 7;

// Copies the database at `source` into the new file `target` over a connection of its own.
// The database is in WAL mode, so this reader sees one consistent state and neither waits
// for nor holds up the writes of the interface thread's connection. Run on a worker thread.
bool copyInto(const QString& source, const QString& target) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(source.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK;
    if (ok) ok = sqlite3_busy_timeout(db, 5000) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    if (ok) ok = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr) == SQLITE_OK;
    const QByteArray to = target.toUtf8();
    if (ok)
        ok = sqlite3_bind_text(stmt, 1, to.constData(), int(to.size()), SQLITE_TRANSIENT) ==
             SQLITE_OK;
    if (ok) ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}
} // namespace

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
        // One copy to a name at a time: a request made while another makes it waits for that
        // one to end (copying, renaming and all), then looks again.
        static QHash<QString, QFuture<void>> busy;
        const QPointer<Desk> self(this);
        while (busy.contains(part)) {
            QFuture<void> running = busy.value(part);
            co_await running;
            if (!self) co_return;
        }
        if (QFile::exists(path) && !force) co_return;
        auto whole = std::make_shared<QPromise<void>>();
        whole->start();
        busy.insert(part, whole->future());
        const auto release = qScopeGuard([part, whole] {
            busy.remove(part);
            whole->finish();
        });
        const QString source = m_db->path();
        QFile::remove(part);
        const QString target = QDir::toNativeSeparators(part);
        // The copy of a large database takes long: it is made on a worker thread while the
        // event loop turns. This object may be gone when it ends.
        const auto copy = [source, target] { return copyInto(source, target); };
        const bool ok = co_await util::onWorker<bool>(copy);
        if (!self || !ok) {
            QFile::remove(part);
            co_return;
        }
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
