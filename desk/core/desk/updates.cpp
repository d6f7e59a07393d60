// Updates: the manifest check with numeric version comparison and the verified hand-over to
// the installer; and the sales contact number behind the setup screen's WhatsApp link.
#include "desk/core/desk/desk.h"

#include "desk/core/db/kv_keys.h"

#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#ifndef QUORVEL_SALES_WHATSAPP
// The last resort of salesWhatsApp(), used when neither the stored number, the server nor the
// environment variable gives one. The guard lets a build define its own value. It must hold digits
// only, because it goes into the link as it stands.
#define QUORVEL_SALES_WHATSAPP "963930000000"
#endif

namespace {

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// Splits at every dot, plus and hyphen and keeps the first three pieces as numbers. "1.10.2-beta"
// gives 1, 10, 2, and the suffix plays no part; "2.1" gives 2, 1, 0. A piece that is not a whole
// number counts as 0, so _newer() has three values to compare whatever text arrives.
std::array<qint64, 3> versionParts(const QString& v) {
    const QStringList pieces = v.split(QRegularExpression(QStringLiteral("[.+-]")));
    std::array<qint64, 3> out{0, 0, 0};
    for (int k = 0; k < 3 && k < pieces.size(); ++k) {
        bool ok = false;
        const qint64 n = pieces[k].toLongLong(&ok);
        out[k] = ok ? n : 0;
    }
    return out;
}

// A version text from the server as part of a file name: no separators, no leading dots.
QString fileSafe(const QString& v) {
    QString out;
    for (const QChar c : v)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            out += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+'))
            out += c;
    // Runs after the filter, because dropping a character can bring a dot to the front: "/.2.0"
    // has become ".2.0" here and leaves as "2.0".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    // A version with no usable character still has to yield a file name, hence the fixed word.
    return out.isEmpty() ? QStringLiteral("update") : out;
}

QString installerPath(const QString& version) {
#ifdef Q_OS_WIN
    const QString ext = QStringLiteral("exe");
#else
    const QString ext = QStringLiteral("run");
#endif
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("Quorvel-Clinic-") + fileSafe(version) + QLatin1Char('.') + ext);
}

} // namespace

// The first differing part from the left decides: 1.10.0 is newer than 1.9.3 because 10 exceeds 9,
// although it sorts before it as text. Equal parts give false, so the version already installed is
// not offered.
bool Desk::_newer(const QString& remote, const QString& local) {
    const auto r = versionParts(remote);
    const auto l = versionParts(local);
    for (int k = 0; k < 3; ++k)
        if (r[k] != l[k]) return l[k] < r[k];
    return false;
}

QCoro::Task<void> Desk::checkUpdate() {
    if (!m_api) co_return;
    // A client of its own without the account's token: the manifest is public.
    Api plain(m_api->server(), QString(), product().version, product().nameEn);
    // The client lives in this frame, not in the Desk: its answer still arrives when the
    // Desk has been closed meanwhile (the sync loop does not wait for the check).
    const QPointer<Desk> self(this);
    QJsonObject body;
    try {
        const QString manifest = m_api->server() + QStringLiteral("/api/desktop/latest");
        body = co_await plain.get(manifest);
    } catch (...) {
        // A failed check ends without a message and leaves an update found earlier in m_update.
        co_return;
    }
    // The Desk may have gone during the await, so no member is touched before this test.
    if (!self) co_return;
    const QJsonObject apps = body.value(QStringLiteral("apps")).toObject();
    const QJsonValue clinic = apps.value(m_product.code);
    const QString version = text(body.value(QStringLiteral("version")));
    // The version is shared by the whole manifest, while the download details sit under each
    // product's code. Without an object for this product, or without a higher version, m_update
    // stays as it was.
    if (!clinic.isObject() || !_newer(version, m_product.version)) co_return;
    const QJsonObject c = clinic.toObject();
    m_update = QJsonObject{{QStringLiteral("version"), version},
                           {QStringLiteral("notes"), body.value(QStringLiteral("notes"))},
                           {QStringLiteral("url"), c.value(QStringLiteral("url"))},
                           {QStringLiteral("sha256"), c.value(QStringLiteral("sha256"))},
                           {QStringLiteral("size"), c.value(QStringLiteral("size"))}};
    Q_EMIT changed();
}

QCoro::Task<void> Desk::installUpdate() {
    if (!m_update || !m_api) co_return;
    m_updateProgress = 0.0;
    Q_EMIT changed();
    // A copy, because a checkUpdate() that finishes during one of the awaits below can replace
    // m_update, and the version, address and checksum must come from one manifest.
    const QJsonObject record = *m_update;
    // The download's client lives in this frame and outlives a Desk closed meanwhile.
    const QPointer<Desk> self(this);
    QString failure;
    try {
        co_await syncNow();
        if (!self) co_return;
        const QString target = installerPath(text(record.value(QStringLiteral("version"))));
        const QUrl url = m_api->resolve(text(record.value(QStringLiteral("url"))));
        const QUrl home(m_api->server());
        // The device token goes only to the account server itself.
        const bool sameServer =
            url.scheme() == home.scheme() && url.host() == home.host() && url.port() == home.port();
        // QUrl::port() gives -1 for a port that is not written out, so an address with an explicit
        // default port counts as another server and is fetched without the token.
        Api client(m_api->server(), sameServer ? m_api->token() : QString(), product().version,
                   product().nameEn);
        // Holds the guarded pointer by value, since a report can arrive after the Desk has closed.
        // A total of zero or less is skipped, which also avoids dividing by zero; 5 MB of 20 MB
        // gives 0.25.
        const Api::Progress onProgress = [self](qint64 received, qint64 total) {
            if (!self || total <= 0) return;
            self->m_updateProgress = double(received) / double(total);
            Q_EMIT self->changed();
        };
        const QString source = url.toString();
        co_await client.download(source, target, onProgress);
        if (!self) co_return;
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly)) throw ApiError(file.errorString());
        QCryptographicHash sha(QCryptographicHash::Sha256);
        sha.addData(&file);
        file.close();
        const QString digest = QString::fromLatin1(sha.result().toHex());
        // toHex() writes lower-case digits, so the manifest's value is brought to the same form
        // first. A missing checksum becomes an empty text and is refused just like a mismatch.
        const QString expected = text(record.value(QStringLiteral("sha256"))).trimmed().toLower();
        if (expected.isEmpty() || expected != digest) {
            QFile::remove(target);
            throw ApiError(QStringLiteral("ملف التحديث غير سليم، حاول مرة أخرى."));
        }
        // Placed after the checksum test, so a rejected file costs no backup, and before the
        // installer is started.
        co_await backup(true);
#ifndef Q_OS_WIN
        // Starting the file directly needs execute permission for its owner.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
        if (!QProcess::startDetached(target,
                                     {QStringLiteral("/SILENT"), QStringLiteral("/NOCANCEL"),
                                      QStringLiteral("/SUPPRESSMSGBOXES")}))
            throw ApiError(QStringLiteral("تعذّر تشغيل ملف التحديث."));
    } catch (const std::exception& e) {
        // Only kept here: reporting it touches members, which has to wait for the test of self
        // below.
        failure = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        m_updateProgress.reset();
        m_syncMessage = QStringLiteral("تعذّر التحديث: ") + failure;
        Q_EMIT changed();
        co_return;
    }
    // Reached only once the installer process has started; each failure before it has already
    // returned.
    if (m_exit)
        m_exit(0);
    else
        QCoreApplication::exit(0);
}

// ---- sales contact ---------------------------------------------------------------------

QCoro::Task<std::optional<QString>> Desk::_askContact(QString server) {
    Api api(server, QString(), product().version, product().nameEn);
    const QPointer<Desk> self(this); // the client outlives a Desk closed meanwhile
    QJsonObject answer;
    try {
        const Api::Query none;
        answer = co_await api.get(QStringLiteral("contact"), none, 6000);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    // Keeps ASCII digits only: "+963 930 000 000" becomes the 12 digits that the link needs.
    QString digits;
    for (const QChar c : text(answer.value(QStringLiteral("whatsapp"))))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    // Too short an answer is treated like no answer, and a number stored earlier is not
    // overwritten.
    if (digits.size() < 8) co_return std::nullopt;
    m_db->put(kv::salesPrefix + server, digits);
    co_return digits;
}

QCoro::Task<QString> Desk::salesWhatsApp(QString server, QString message) {
    std::optional<QString> number = m_db->get(kv::salesPrefix + server);
    // With nothing stored, the caller waits for the server. A fallback number is not stored, so
    // the next call asks the server again.
    if (!number || number->isEmpty()) {
        number = co_await _askContact(server);
        if (!number) {
            const QString env = qEnvironmentVariable("QUORVEL_SALES_WHATSAPP");
            number = env.isEmpty() ? QStringLiteral(QUORVEL_SALES_WHATSAPP) : env;
        }
    } else {
        // A stored number is used at once while the server is asked in the background. The result
        // is ignored here because _askContact() stores it itself; a changed number shows from a
        // later call on.
        QCoro::connect(_askContact(server), this, [](const std::optional<QString>&) {});
    }
    co_return QStringLiteral("https://wa.me/") + *number + QStringLiteral("?text=") +
        QString::fromLatin1(QUrl::toPercentEncoding(message));
}
