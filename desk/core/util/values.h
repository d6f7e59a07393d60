// Loose value readers and the date/time helpers every screen and print-out shares.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

using Row = QVariantMap;
using Rows = QList<Row>;

namespace util {

// Text form of any value; "" for none.
[[nodiscard]] QString s(const QVariant& v);
// Real number of any value; 0 when it is none or does not parse.
[[nodiscard]] double n(const QVariant& v);
// n(v) rounded to the nearest integer, halves away from zero.
[[nodiscard]] qint64 i(const QVariant& v);
// true for boolean true, the number 1, and the texts "1" and "true".
[[nodiscard]] bool b(const QVariant& v);

// Rounds halves away from zero (std::round semantics) to an integer-valued real.
[[nodiscard]] double roundHalfAway(double x);

// A stored instant ("yyyy-MM-dd HH:mm:ss" UTC, or ISO-8601) as local time.
[[nodiscard]] std::optional<QDateTime> parseUtc(const QVariant& v);
// The first ten characters of a text as a calendar date.
[[nodiscard]] std::optional<QDate> parseDate(const QVariant& v);
// Whole years from a stored birth date (parseDate) to `on`; none when it is unreadable.
[[nodiscard]] std::optional<int> ageOn(const QVariant& birthDate, const QDate& on);

[[nodiscard]] QString nowUtc();
[[nodiscard]] QString today();
// (start, end) of the local calendar day of `t`, as UTC instants for BETWEEN queries.
[[nodiscard]] QPair<QString, QString> dayRangeUtc(const QDateTime& t);
// A time as the stored UTC instant text.
[[nodiscard]] QString toUtcText(const QDateTime& t);

[[nodiscard]] QString dateFmt(const std::optional<QDateTime>& t, bool time = false);
[[nodiscard]] QString timeFmt(const std::optional<QDateTime>& t);
[[nodiscard]] QString longDate(const QDateTime& t);

} // namespace util
