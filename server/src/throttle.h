// Counts failed sign-in attempts per client address and per e-mail; once a key has
// too many recent failures, further attempts are refused until the window passes.
#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

class Throttle final {
public:
    Throttle(int perEmail = 5, int perAddress = 30, int windowSeconds = 600)
        : m_perEmail(perEmail), m_perAddress(perAddress), m_window(windowSeconds) {}

    // Seconds to wait before another attempt is allowed; 0 when allowed now.
    [[nodiscard]] int retryAfter(const QString& address, const QString& email);
    void failed(const QString& address, const QString& email);

private:
    int waitFor(const QString& key, int limit, qint64 now);
    std::mutex m_mutex;
    QHash<QString, std::deque<qint64>> m_failures;
    int m_perEmail;
    int m_perAddress;
    int m_window;
};
