// Counts sign-in attempts per client address and per e-mail. An attempt is counted
// before its password is checked, so attempts made at the same moment cannot all pass
// the check of a count that has not grown yet; one that succeeds stops counting. Once a
// key holds too many recent attempts, further ones are refused until the window passes.
#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

class Throttle final {
public:
    Throttle(int perEmail = 5, int perAddress = 30, int windowSeconds = 600)
        : m_perEmail(perEmail), m_perAddress(perAddress), m_window(windowSeconds) {}

    struct Attempt {
        int wait = 0;  // seconds before another attempt is allowed; 0 when this one may go on
        qint64 at = 0; // when it was counted
    };

    // Counts an attempt when it is allowed, before its password is checked.
    [[nodiscard]] Attempt begin(const QString& address, const QString& email);
    // The attempt's password was right: it no longer counts as a failure.
    void succeeded(const QString& address, const QString& email, const Attempt& attempt);

private:
    int waitFor(const QString& key, int limit, qint64 now);
    void forget(const QString& key, qint64 at);
    std::mutex m_mutex;
    QHash<QString, std::deque<qint64>> m_attempts;
    int m_perEmail;
    int m_perAddress;
    int m_window;
};
