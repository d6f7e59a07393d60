// Row ids: 26-character lower-case ULIDs, monotonic within one process.
#pragma once

#include <QString>
#include <array>

class Ulid final {
public:
    using Digits = std::array<quint8, 16>;

    // A new id for the current millisecond.
    [[nodiscard]] static QString next();
    // A new id for the given millisecond, applying the monotonic rule against the last id.
    [[nodiscard]] static QString at(qint64 ms);

    // The generator's memory of its last id (millisecond and random digits).
    static qint64 _lastMs;
    static Digits _lastRand;

    static constexpr const char* alphabet = "0123456789abcdefghjkmnpqrstvwxyz";
};
