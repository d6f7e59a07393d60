// The offline sign-in verifier's derivations and records.
#include "desk/core/desk/verifier.h"

#include "desk/core/util/values.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace OfflineVerifier {

namespace {

// The verifier of the first form: 20,000 rounds of SHA-256. Still read once, then replaced.
constexpr int kLegacyRounds = 20000;
// A stored round count beyond this is not a record this application wrote.
constexpr qint64 kMaxRounds = 100'000'000;

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

} // namespace

// The first round hashes the joined text, and each later one hashes the 32 raw bytes of the round
// before. The order salt, e-mail, password and the separators must stay as they are, or stored
// records of this form stop matching. The result is 44 Base64 characters.
QString legacyHash(const QString& email, const QString& password, const QString& salt) {
    QByteArray digest =
        (salt + QLatin1Char('|') + email.trimmed().toLower() + QLatin1Char('|') + password)
            .toUtf8();
    for (int k = 0; k < kLegacyRounds; ++k)
        digest = QCryptographicHash::hash(digest, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64());
}

// The e-mail is trimmed and lower-cased, so its spelling at sign-in may differ in case or outer
// spaces, while the password is taken exactly as typed. The 32-byte key becomes 44 Base64
// characters.
QString derive(const QString& email, const QString& password, const QString& salt, int rounds) {
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(),
        (salt + QLatin1Char('|') + email.trimmed().toLower()).toUtf8(), rounds, 32);
    return QString::fromLatin1(key.toBase64());
}

bool verify(const QString& email, const QString& password, const QJsonObject& record) {
    const QString salt = text(record.value(QStringLiteral("salt")));
    const QByteArray stored = text(record.value(QStringLiteral("hash"))).toLatin1();
    QString computed;
    if (record.value(QStringLiteral("kdf")).toString() == QLatin1String(kKdf)) {
        const qint64 rounds = util::i(record.value(QStringLiteral("rounds")).toVariant());
        // Tested before the cast to int and before any work: a count of 0 or less is meaningless,
        // and a huge one would keep the sign-in busy for very long.
        if (rounds < 1 || rounds > kMaxRounds) return false;
        computed = derive(email, password, salt, static_cast<int>(rounds));
    } else {
        computed = legacyHash(email, password, salt);
    }
    const QByteArray mine = computed.toLatin1();
    // An empty stored hash is refused outright, and equal lengths are needed because the loop
    // indexes both texts by the same position.
    if (mine.size() != stored.size() || stored.isEmpty()) return false;
    // Collects the differing bits of all positions instead of stopping at the first one, so the
    // time taken does not tell how much of the hash matched.
    unsigned char diff = 0;
    for (qsizetype k = 0; k < mine.size(); ++k)
        diff |= static_cast<unsigned char>(mine[k] ^ stored[k]);
    return diff == 0;
}

// A record with 300,000 rounds gives false and one with 600,000 or more gives true. The older form
// names no such derivation and gives false too.
bool current(const QJsonObject& record) {
    return record.value(QStringLiteral("kdf")).toString() == QLatin1String(kKdf) &&
           util::i(record.value(QStringLiteral("rounds")).toVariant()) >= kRounds;
}

// Writes kRounds whatever the hash was made with, so the caller must have derived it with exactly
// that count and this salt; otherwise verify() computes a different value.
QJsonObject record(const QString& salt, const QString& hash, const QJsonObject& user) {
    // A slow, salted derivation that records how it was made, so a stronger setting later
    // can recognise and replace it.
    return QJsonObject{{QStringLiteral("kdf"), QLatin1String(kKdf)},
                       {QStringLiteral("rounds"), kRounds},
                       {QStringLiteral("salt"), salt},
                       {QStringLiteral("hash"), hash},
                       {QStringLiteral("user"), user}};
}

QString newSalt() {
    QByteArray raw(16, Qt::Uninitialized);
    // Four 32-bit values fill the 16 bytes exactly; the two sizes have to change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), 4);
    return QString::fromLatin1(raw.toBase64());
}

QJsonObject make(const QString& email, const QString& password, const QJsonObject& user) {
    // The same salt text goes into the derivation and the record. It is used as Base64 text
    // throughout and never decoded.
    const QString salt = newSalt();
    return record(salt, derive(email, password, salt, kRounds), user);
}

} // namespace OfflineVerifier
