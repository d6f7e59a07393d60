// ULID generation: time prefix in base 32, then sixteen random digits from the system's
// cryptographically secure generator, incremented instead of redrawn within one millisecond.
#include "desk/core/db/ulid.h"

#include <QDateTime>
#include <QRandomGenerator>

qint64 Ulid::_lastMs = -1;
Ulid::Digits Ulid::_lastRand{};

QString Ulid::next() {
    return at(QDateTime::currentMSecsSinceEpoch());
}

QString Ulid::at(qint64 ms) {
    if (ms == _lastMs) {
        for (int k = 15; k >= 0; --k) {
            if (_lastRand[k] < 31) {
                ++_lastRand[k];
                break;
            }
            _lastRand[k] = 0;
        }
    } else {
        // QRandomGenerator::system() draws from the operating system's secure source.
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        for (int k = 0; k < 16; ++k)
            _lastRand[k] = (words[k / 4] >> ((k % 4) * 8)) & 31;
        _lastMs = ms;
    }
    char out[26];
    quint64 t = static_cast<quint64>(ms);
    for (int k = 9; k >= 0; --k) {
        out[k] = alphabet[t & 31];
        t >>= 5;
    }
    for (int k = 0; k < 16; ++k)
        out[10 + k] = alphabet[_lastRand[k]];
    return QString::fromLatin1(out, 26);
}
