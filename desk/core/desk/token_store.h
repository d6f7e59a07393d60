// TokenStore: keeps the device token out of the database in clear. The link record holds a
// reference ("keyring:", "file:" or "dpapi:" followed by its handle); the token itself lives
// in the Secret Service (when a session keyring answers), in a 0600 file inside a 0700
// folder next to the database, or (on Windows) as a DPAPI blob bound to the user.
#pragma once

#include <QString>
#include <optional>

class TokenStore final {
    Q_DISABLE_COPY_MOVE(TokenStore)

public:
    // `folder` is the data folder of the database the link belongs to.
    explicit TokenStore(QString folder);

    // The stored form of `token` for the link record; throws std::runtime_error when no
    // protected place can be written.
    [[nodiscard]] QString protect(const QString& token, const QString& handle);
    // The token of a stored form; nullopt when its protected copy is gone. `wasClear` tells
    // that the stored form was the token itself (an old or tampered link).
    [[nodiscard]] std::optional<QString> unprotect(const QString& stored, bool* wasClear = nullptr);
    // Removes the protected copy of a stored form (unlinking).
    void forget(const QString& stored);

    // Whether a Secret Service answers on the session bus within the probe's time limit.
    [[nodiscard]] static bool keyringAvailable();

private:
    [[nodiscard]] QString _secretsDir() const;

    QString m_folder;
};
