// Attachments of a patient's file: the local copy, its "file:" key and the cl_attachments row.
// The synchronisation engine uploads the content it finds under the key together with the row.
#include "clinic/core/repo/clinic.h"

#include "desk/core/db/kv_keys.h"
#include "desk/core/db/ulid.h"
#include "desk/core/desk/attachments.h"
#include "desk/core/desk/desk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString Clinic::attachmentMime(const QString& extension) {
    const QString ext = extension.toLower();
    if (ext == QLatin1String("pdf")) return QStringLiteral("application/pdf");
    if (ext == QLatin1String("png")) return QStringLiteral("image/png");
    if (ext == QLatin1String("webp")) return QStringLiteral("image/webp");
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    return {};
}

namespace {

// Whether the content begins as a file of `mime` does: a renamed file (an executable called
// scan.pdf, a text called x.png) would otherwise travel to every workstation and be opened
// by the program that the extension names.
bool hasSignature(const QString& mime, const QByteArray& content) {
    if (mime == QLatin1String("image/jpeg")) return content.startsWith("\xFF\xD8\xFF");
    if (mime == QLatin1String("image/png"))
        return content.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1A\n"));
    if (mime == QLatin1String("image/webp"))
        return content.startsWith("RIFF") && content.mid(8, 4) == "WEBP";
    return content.startsWith("%PDF-");
}

} // namespace

std::optional<QString> Clinic::attachmentCopy(const QString& id) const {
    return db().get(kv::filePrefix + id);
}

QCoro::Task<QString> Clinic::attachmentPath(QString id) const {
    Desk& desk = m_desk;
    co_return co_await desk.attachmentPath(id);
}

QString Clinic::attachmentFolder() const {
    return ::attachmentFolder(desk());
}

QString Clinic::addAttachment(const QString& patientId, const QString& file) {
    _require(Work::records);
    _checkPatient(patientId);
    const QFileInfo source(file);
    // Only the picked file itself: a link may point anywhere (/etc/shadow), and devices,
    // pipes and folders are no documents.
    if (source.isSymLink()) throw ClinicError(QStringLiteral("اختر الملف نفسه لا اختصاراً إليه."));
    if (!source.exists()) throw ClinicError(QStringLiteral("تعذّر قراءة الملف."));
    if (!source.isFile()) throw ClinicError(QStringLiteral("هذا ليس ملفاً يمكن إرفاقه."));
    const QString ext = source.suffix().toLower();
    const QString mime = attachmentMime(ext);
    if (mime.isEmpty())
        throw ClinicError(
            QStringLiteral("نوع الملف غير مقبول: أرفق صورة (jpg أو png أو webp) أو ملف pdf."));
    if (source.size() > maxAttachmentBytes)
        throw ClinicError(QStringLiteral("الملف أكبر من 20 ميغا."));
    // A /proc file says it is empty whatever it holds and a /sys file says 4096 bytes: this
    // and the length read below refuse both.
    if (source.size() == 0) throw ClinicError(QStringLiteral("الملف فارغ."));

    QFile in(source.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly)) throw ClinicError(QStringLiteral("تعذّر قراءة الملف."));
    // The content is read once and the copy written from it, so what was checked is what is
    // kept, even if the file changes meanwhile.
    const QByteArray content = in.read(maxAttachmentBytes + 1);
    if (content.size() != source.size()) throw ClinicError(QStringLiteral("تعذّر قراءة الملف."));
    if (!hasSignature(mime, content))
        throw ClinicError(QStringLiteral("محتوى الملف لا يطابق امتداده (%1).").arg(ext));

    const QString id = Ulid::next();
    const QString target = QDir(attachmentFolder()).filePath(id + QLatin1Char('.') + ext);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        throw ClinicError(QStringLiteral("تعذّر نسخ الملف."));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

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
        {QStringLiteral("size"), content.size()},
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
