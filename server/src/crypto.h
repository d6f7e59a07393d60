// Password hashing, digests, random tokens and ids for the account server.
#pragma once

#include <QByteArray>
#include <QString>

namespace crypto {

// Iterations for new password hashes; every stored hash records its own count.
inline constexpr int kDefaultKdfIterations = 600000;

// "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>" for a fresh random salt.
QString hashPassword(const QString& password, int iterations = kDefaultKdfIterations);
// Constant-time check of a password against a stored hash; false for malformed hashes.
bool verifyPassword(const QString& password, const QString& stored);

QByteArray randomBytes(int count);
// URL-safe random text carrying `bytes` bytes of entropy.
QString randomToken(int bytes = 32);
// Lower-case hex SHA-256 of data.
QString sha256Hex(const QByteArray& data);
QString hmacSha256Hex(const QByteArray& key, const QByteArray& data);
bool equalConstantTime(const QByteArray& a, const QByteArray& b);

// A new 26-character lower-case ULID.
QString newUlid();
// Whether text is a well-formed 26-character lower-case ULID.
bool isUlid(const QString& text);

} // namespace crypto
