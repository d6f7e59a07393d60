// OpenSSL-backed primitives: PBKDF2-HMAC-SHA256, SHA-256, HMAC and the system CSPRNG.
#include "crypto.h"

#include <QDateTime>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>

namespace crypto {

namespace {

// Derives and checks password hashes and supplies random tokens, digests and sortable ids. Hashing
// and checking share one derivation: the stored text carries the iteration count and salt, so a
// check can repeat the exact computation even after the default count changes. Salts, tokens and
// the random half of ids all come from randomBytes, which throws when the generator fails, so a
// caller is not handed unfilled memory.
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
const char kCrockford[] = "0123456789abcdefghjkmnpqrstvwxyz";

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("pbkdf2 failed");
    return out;
}

} // namespace

QString hashPassword(const QString& password, int iterations) {
    const QByteArray salt = randomBytes(kSaltBytes);
    const QByteArray hash = pbkdf2(password, salt, iterations);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // A hash of another length could not equal the 32 derived bytes, so it is refused before the
    // costly derivation runs.
    if (salt.isEmpty() || expected.size() != kHashBytes) return false;
    return equalConstantTime(pbkdf2(password, salt, iterations), expected);
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("random generator failed");
    return out;
}

// The default 32 bytes give 43 characters: 44 in Base64, less one padding sign.
QString randomToken(int bytes) {
    return QString::fromLatin1(randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals));
}

QString sha256Hex(const QByteArray& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), digest);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), SHA256_DIGEST_LENGTH).toHex());
}

QString hmacSha256Hex(const QByteArray& key, const QByteArray& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), digest,
         &len);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(len)).toHex());
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    // The sizes must match first because CRYPTO_memcmp reads the same count from both buffers.
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QString newUlid() {
    // 48 bits of milliseconds followed by 80 random bits, in Crockford base 32.
    quint64 ms = quint64(QDateTime::currentMSecsSinceEpoch());
    QString out(26, QLatin1Char('0'));
    // Writes five bits per character from the lowest up, so text order follows time order. Ten
    // characters hold 50 bits for a 48-bit time, which keeps the first character at 7 or below, as
    // isUlid requires.
    for (int i = 9; i >= 0; --i) {
        out[i] = QLatin1Char(kCrockford[ms & 31]);
        ms >>= 5;
    }
    const QByteArray rnd = randomBytes(16);
    // The low five bits of 16 bytes make the 80 random bits; 256 divides evenly by 32, so no
    // character is favoured.
    for (int i = 10; i < 26; ++i)
        out[i] = QLatin1Char(kCrockford[uchar(rnd[i - 10]) & 31]);
    return out;
}

bool isUlid(const QString& text) {
    if (text.size() != 26) return false;
    // The first character carries only 3 bits of the 128-bit value.
    if (text[0] < QLatin1Char('0') || text[0] > QLatin1Char('7')) return false;
    for (const QChar c : text) {
        // The range test comes before the narrowing to char, which could turn another letter into
        // a valid one. strchr also finds the terminating zero, hence the separate null test.
        if (c.unicode() > 127 || !std::strchr(kCrockford, char(c.unicode())) || c.isNull())
            return false;
    }
    return true;
}

} // namespace crypto
