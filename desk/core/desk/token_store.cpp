// TokenStore: the device token in the session keyring, a private file or DPAPI.
#include "desk/core/desk/token_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <qt6keychain/keychain.h>
#endif

namespace {

// Swaps a device token for a prefixed reference that can be stored in its place, and turns that
// reference back into the token. The prefix written when protecting decides which branch later
// reads or removes the copy. On Windows the reference carries the encrypted token itself;
// elsewhere it carries a key derived from the folder and handle, which names a keyring entry or,
// if the keyring fails, a file. Keyring jobs are asynchronous and are waited for in a local event
// loop with a time limit.
constexpr int kKeyringWaitMs = 3000;
const QString kService = QStringLiteral("Quorvel Clinic");
const QString kKeyring = QStringLiteral("keyring:");
const QString kFile = QStringLiteral("file:");
const QString kDpapi = QStringLiteral("dpapi:");

// Handles become file names and keyring keys: only hexadecimal digits reach either.
QString keyOf(const QString& folder, const QString& handle) {
    // The folder is hashed with the handle, so the same handle in two data folders gets two keys.
    // The same pair gives the same key again, so protecting anew replaces the earlier copy.
    // SHA-256 gives 64 hexadecimal digits, of which the first 32 are kept.
    return QString::fromLatin1(
        QCryptographicHash::hash((folder + QLatin1Char('\n') + handle).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

bool isKey(const QString& key) {
    // Must match what keyOf produces: 32 lower-case hexadecimal digits. The key checked here comes
    // from a stored reference and may be joined into a file path, so one holding "/" or ".." has
    // to fail.
    if (key.size() != 32) return false;
    for (const QChar c : key)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

#ifndef Q_OS_WIN
// Runs one keychain job to its end or to the time limit; a keyring that does not answer
// must never hold up the start of the program.
bool runJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // With `loop` as its context, the timer's callback is dropped once the loop is destroyed, so
    // it cannot fire after this function has returned.
    QTimer::singleShot(kKeyringWaitMs, &loop, [&loop] { loop.quit(); });
    // The callers create the job on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.start();
    // A job that finished inside start() has already called quit(), which has no effect on a loop
    // not yet running; entering the loop then would wait out the whole limit. User input is held
    // back so that clicks cannot re-enter the program meanwhile.
    if (!finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && job.error() == QKeychain::NoError;
}
#endif

} // namespace

TokenStore::TokenStore(QString folder) : m_folder(std::move(folder)) {}

bool TokenStore::keyringAvailable() {
#ifdef Q_OS_WIN
    return false;
#else
    // Probed once per process: a keyring that appears or goes away later does not change the
    // answer.
    static const bool available = [] {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return false;
        const QString name = QStringLiteral("org.freedesktop.secrets");
        // The first call asks whether the service is running, the second whether the bus can start
        // it on demand. A failed reply only moves on to the next call.
        for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
            if (qstrcmp(method, "NameHasOwner") == 0) call << name;
            const QDBusMessage reply = bus.call(call, QDBus::Block, kKeyringWaitMs);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) continue;
            const QVariant v = reply.arguments().constFirst();
            if (v.typeId() == QMetaType::Bool && v.toBool()) return true;
            if (v.toStringList().contains(name)) return true;
        }
        return false;
    }();
    return available;
#endif
}

QString TokenStore::_secretsDir() const {
    return QDir(m_folder).filePath(QStringLiteral(".secure"));
}

QString TokenStore::protect(const QString& token, const QString& handle) {
#ifdef Q_OS_WIN
    Q_UNUSED(handle);
    const QByteArray clear = token.toUtf8();
    DATA_BLOB in{static_cast<DWORD>(clear.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(clear.constData()))};
    DATA_BLOB out{};
    // With the UI forbidden, the call fails where it would otherwise show a prompt.
    if (!CryptProtectData(&in, L"Quorvel device token", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw std::runtime_error("DPAPI could not protect the device token");
    // The bytes are copied here because the system allocated the output buffer, which is released
    // on the next line.
    const QByteArray blob(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return kDpapi + QString::fromLatin1(blob.toBase64());
#else
    const QString key = keyOf(m_folder, handle);
    if (keyringAvailable()) {
        QKeychain::WritePasswordJob job(kService);
        job.setKey(key);
        job.setTextData(token);
        // A refused or timed-out write is not an error yet; the token goes to the private file
        // instead.
        if (runJob(job)) return kKeyring + key;
    }
    const QString dir = _secretsDir();
    // mkpath also succeeds on an existing folder, so the permissions are set each time and not
    // just on creation.
    if (!QDir().mkpath(dir) ||
        !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot create the private token folder");
    const QString path = QDir(dir).filePath(key + QStringLiteral(".token"));
    const QString temp = path + QStringLiteral(".new");
    // The permissions passed to open() apply only when it creates the file; a leftover from an
    // interrupted run would keep its own.
    QFile::remove(temp);
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot write the private token file");
    const QByteArray bytes = token.toUtf8();
    // A short write or failed flush, as on a full disk, must not let the temporary file take the
    // final name.
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // QFile::rename does not overwrite, so the previous token file has to go first.
    QFile::remove(path);
    if (!ok || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw std::runtime_error("cannot write the private token file");
    }
    return kFile + key;
#endif
}

std::optional<QString> TokenStore::unprotect(const QString& stored, bool* wasClear) {
    if (wasClear) *wasClear = false;
#ifdef Q_OS_WIN
    if (stored.startsWith(kDpapi)) {
        const QByteArray blob = QByteArray::fromBase64(stored.mid(kDpapi.size()).toLatin1());
        DATA_BLOB in{static_cast<DWORD>(blob.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(blob.constData()))};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                                &out))
            return std::nullopt;
        const QString token =
            QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
        // The decrypted buffer is wiped before it is freed; `token` already holds its own copy.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return token;
    }
#else
    if (stored.startsWith(kKeyring)) {
        const QString key = stored.mid(kKeyring.size());
        if (!isKey(key) || !keyringAvailable()) return std::nullopt;
        QKeychain::ReadPasswordJob job(kService);
        job.setKey(key);
        if (!runJob(job)) return std::nullopt;
        return job.textData();
    }
    if (stored.startsWith(kFile)) {
        const QString key = stored.mid(kFile.size());
        if (!isKey(key)) return std::nullopt;
        QFile f(QDir(_secretsDir()).filePath(key + QStringLiteral(".token")));
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(f.readAll());
    }
#endif
    // Reached by a reference of another platform, such as "dpapi:" outside Windows. It must not
    // fall through, or the reference itself would be returned as the token.
    if (stored.startsWith(kKeyring) || stored.startsWith(kFile) || stored.startsWith(kDpapi))
        return std::nullopt;
    if (wasClear) *wasClear = true;
    return stored;
}

// Removal is best effort: a bad key, a missing keyring or a failed job is passed over silently,
// and a stored form without a known prefix has nothing to remove.
void TokenStore::forget(const QString& stored) {
#ifndef Q_OS_WIN
    if (stored.startsWith(kKeyring)) {
        const QString key = stored.mid(kKeyring.size());
        if (!isKey(key) || !keyringAvailable()) return;
        QKeychain::DeletePasswordJob job(kService);
        job.setKey(key);
        runJob(job);
    } else if (stored.startsWith(kFile)) {
        const QString key = stored.mid(kFile.size());
        if (isKey(key)) QFile::remove(QDir(_secretsDir()).filePath(key + QStringLiteral(".token")));
    }
#else
    // The DPAPI blob lives inside the stored string, so there is no separate copy to delete.
    Q_UNUSED(stored);
#endif
}
