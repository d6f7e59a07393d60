// Sliding-window counter of sign-in attempts.
#include "throttle.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Each key holds a queue of attempt times in seconds, in the order they were made. begin() asks
// waitFor() about the address key and the e-mail key under one lock and records the same time
// under both, or under neither; succeeded() has forget() take that time out again. The prefixes
// keep the two kinds of key apart in the one map.
QString addressKey(const QString& address) {
    return QStringLiteral("a:") + address;
}

QString emailKey(const QString& email) {
    return QStringLiteral("e:") + email.trimmed().toLower();
}

} // namespace

int Throttle::waitFor(const QString& key, int limit, qint64 now) {
    auto it = m_attempts.find(key);
    if (it == m_attempts.end()) return 0;
    auto& times = it.value();
    while (!times.empty() && times.front() <= now - m_window)
        times.pop_front();
    if (times.empty()) {
        m_attempts.erase(it);
        return 0;
    }
    // With limit 5, a window of 600 and attempts at 100, 110, 120, 130 and 140, the fifth from the
    // end is 100, so at 150 the wait is 100 + 600 - 150 = 550 seconds.
    if (int(times.size()) < limit) return 0;
    // Allowed again when the oldest attempt that keeps the count at the limit expires.
    return std::max(1, int(times[times.size() - size_t(limit)] + m_window - now));
}

Throttle::Attempt Throttle::begin(const QString& address, const QString& email) {
    const std::lock_guard lock(m_mutex);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int wait = std::max(waitFor(addressKey(address), m_perAddress, now),
                              waitFor(emailKey(email), m_perEmail, now));
    if (wait > 0) return {wait, 0};
    m_attempts[addressKey(address)].push_back(now);
    m_attempts[emailKey(email)].push_back(now);
    return {0, now};
}

void Throttle::forget(const QString& key, qint64 at) {
    const auto it = m_attempts.find(key);
    if (it == m_attempts.end()) return;
    auto& times = it.value();
    const auto found = std::find(times.rbegin(), times.rend(), at);
    // The base of a reverse iterator is one past its element, hence std::next before base().
    if (found != times.rend()) times.erase(std::next(found).base());
    if (times.empty()) m_attempts.erase(it);
}

void Throttle::succeeded(const QString& address, const QString& email, const Attempt& attempt) {
    const std::lock_guard lock(m_mutex);
    forget(addressKey(address), attempt.at);
    forget(emailKey(email), attempt.at);
}
