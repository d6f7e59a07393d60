// Sliding-window counter of failed sign-in attempts.
#include "throttle.h"

#include <QDateTime>

#include <algorithm>

int Throttle::waitFor(const QString& key, int limit, qint64 now) {
    auto it = m_failures.find(key);
    if (it == m_failures.end()) return 0;
    auto& times = it.value();
    while (!times.empty() && times.front() <= now - m_window)
        times.pop_front();
    if (times.empty()) {
        m_failures.erase(it);
        return 0;
    }
    if (int(times.size()) < limit) return 0;
    // Allowed again when the oldest failure that keeps the count at the limit expires.
    return std::max(1, int(times[times.size() - size_t(limit)] + m_window - now));
}

int Throttle::retryAfter(const QString& address, const QString& email) {
    const std::lock_guard lock(m_mutex);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return std::max(waitFor(QStringLiteral("a:") + address, m_perAddress, now),
                    waitFor(QStringLiteral("e:") + email.trimmed().toLower(), m_perEmail, now));
}

void Throttle::failed(const QString& address, const QString& email) {
    const std::lock_guard lock(m_mutex);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    m_failures[QStringLiteral("a:") + address].push_back(now);
    m_failures[QStringLiteral("e:") + email.trimmed().toLower()].push_back(now);
}
