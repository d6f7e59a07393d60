// Attachments of a patient's file: the local copy, its "file:" key and the cl_attachments row.
// The synchronisation engine uploads the content it finds under the key together with the row.
#include "clinic/core/repo/clinic.h"

#include "desk/core/db/kv_keys.h"
#include "desk/core/db/ulid.h"
#include "desk/core/desk/attachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString Clinic::attachmentMime(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

QString Clinic::attachmentFolder() const {
    return ::attachmentFolder(desk());
}

QString Clinic::addAttachment(const QString& patientId, const QString& file) {
    const QFileInfo source(file);
    if (!source.isFile()) throw ClinicError(QStringLiteral("تعذّر قراءة الملف."));
    if (source.size() > maxAttachmentBytes)
        throw ClinicError(QStringLiteral("الملف أكبر من 20 ميغا."));

    const QString ext = source.suffix().toLower();
    const QString id = Ulid::next();
    const QString target =
        QDir(attachmentFolder()).filePath(ext.isEmpty() ? id : id + QLatin1Char('.') + ext);
    if (!QFile::copy(source.absoluteFilePath(), target))
        throw ClinicError(QStringLiteral("تعذّر نسخ الملف."));

    const QString mime = attachmentMime(ext);
    Row row{
        {QStringLiteral("id"), id},
        {QStringLiteral("patient_id"), patientId},
        {QStringLiteral("title"), source.completeBaseName()},
        {QStringLiteral("kind"), mime.startsWith(QLatin1String("image/"))
                                     ? QStringLiteral("image")
                                     : QStringLiteral("document")},
        {QStringLiteral("path"), QStringLiteral("clinic/") + QString::number(db().workspaceId()) +
                                     QStringLiteral("/desktop/") + QFileInfo(target).fileName()},
        {QStringLiteral("mime"), mime},
        {QStringLiteral("size"), source.size()},
        {QStringLiteral("user_id"), _userId()}};
    // The key first, so that the row is never pending upload without its content.
    db().put(kv::filePrefix + id, target);
    try {
        db().insert(QStringLiteral("cl_attachments"), row);
    } catch (...) {
        db().put(kv::filePrefix + id, std::nullopt);
        QFile::remove(target);
        throw;
    }
    return id;
}
