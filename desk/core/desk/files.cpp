// Attachment contents: the local copy registered under "file:" + id, fetched from the
// server by id into the product's one folder of copies when this workstation does not have
// it yet. The key holds the absolute path, so a copy is found wherever it was kept (copies
// downloaded by earlier versions sit in "files" and keep opening without a move).
#include "desk/core/desk/desk.h"

#include "desk/core/desk/attachments.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Only a well-formed row id (26 characters of the lower-case Crockford alphabet) may become
// part of a local path or a server path.
bool isRowId(const QString& id) {
    static const QString alphabet = QStringLiteral("0123456789abcdefghjkmnpqrstvwxyz");
    if (id.size() != 26) return false;
    for (const QChar c : id)
        if (!alphabet.contains(c)) return false;
    return true;
}

QString extensionOf(const QString& serverPath) {
    const QString ext = QFileInfo(serverPath).suffix().toLower();
    if (ext.isEmpty() || ext.size() > 8) return {};
    for (const QChar c : ext)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return {};
    return QLatin1Char('.') + ext;
}

} // namespace

QString attachmentFolder(const Desk& desk) {
    const QString folder = QFileInfo(desk.db().path())
                               .absoluteDir()
                               .filePath(desk.product().code + QStringLiteral("-files"));
    QDir().mkpath(folder);
    // Patients' scans and results: readable by this account alone, like the database.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QCoro::Task<QString> Desk::attachmentPath(QString id) {
    if (!isRowId(id)) throw ApiError(QStringLiteral("معرّف الملف غير صالح."));
    if (const auto known = m_db->get(kv::filePrefix + id);
        known && !known->isEmpty() && QFileInfo(*known).isFile())
        co_return *known;
    if (!m_api) throw ApiError(QStringLiteral("الملف على حسابك ويحتاج إنترنت لتنزيله أول مرة."));
    const auto row = m_db->find(m_product.filesTable, id);
    const QString ext = row ? extensionOf(util::s(row->value(QStringLiteral("path")))) : QString();
    const QString target = QDir(attachmentFolder(*this)).filePath(id + ext);
    const QString source = QStringLiteral("file/") + id;
    co_await m_api->download(source, target);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db->put(kv::filePrefix + id, target);
    co_return target;
}
