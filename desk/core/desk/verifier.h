// The offline sign-in verifier: what a workstation keeps of a member's password so that the
// member can sign in without the server. The current form is PBKDF2-HMAC-SHA256 over the
// password, salted with a random salt and the e-mail, with its parameters recorded beside it;
// records of the older form (rounds of plain SHA-256) are still read, then replaced.
#pragma once

#include <QJsonObject>
#include <QString>

namespace OfflineVerifier {

// The derivation a record of the current form names, and its number of rounds.
inline constexpr const char* kKdf = "pbkdf2-sha256";
inline constexpr int kRounds = 600'000;

// The record of a freshly derived verifier of the current form, with a new salt. Takes most
// of a second: callers on the interface's thread run it on a worker.
[[nodiscard]] QJsonObject make(const QString& email, const QString& password,
                               const QJsonObject& user);
// Checks a password against a stored record of either form, in constant time.
[[nodiscard]] bool verify(const QString& email, const QString& password, const QJsonObject& record);
// Whether a record is of the current form with at least the current rounds.
[[nodiscard]] bool current(const QJsonObject& record);

// The parts the record is built from.
[[nodiscard]] QString derive(const QString& email, const QString& password, const QString& salt,
                             int rounds);
[[nodiscard]] QString legacyHash(const QString& email, const QString& password,
                                 const QString& salt);
[[nodiscard]] QJsonObject record(const QString& salt, const QString& hash, const QJsonObject& user);
// 16 random bytes in Base64.
[[nodiscard]] QString newSalt();

} // namespace OfflineVerifier
