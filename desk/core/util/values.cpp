// Loose conversions and date formatting with Latin digits.
#include "desk/core/util/values.h"

#include <QTimeZone>
#include <cmath>

namespace util {

QString s(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole numbers are printed as integers, without an exponent. The 1e15 limit keeps the
        // cast exact and within qint64; 1e15 itself takes the line below and reads "1e+15".
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3".
        return QString::number(d, 'g', 15);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return v.toString();
    }
}

double n(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    // A boolean is not a number here: even true gives 0. b() is the reader for flags.
    case QMetaType::Bool:
        return 0;
    default: {
        bool ok = false;
        // The text is read whole, with a point for decimals: " 12.5 " gives 12.5, "12.5 mg" gives
        // 0. Texts such as "inf" parse but are turned into 0 as well.
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(d) ? d : 0;
    }
    }
}

double roundHalfAway(double x) {
    return std::round(x);
}

qint64 i(const QVariant& v) {
    const double d = roundHalfAway(n(v));
    // Checked before the cast, because converting a real beyond the range of qint64 (about
    // 9.22e18) is undefined. Such values give 0 rather than the nearest limit.
    if (d >= 9.2e18 || d <= -9.2e18) return 0;
    return static_cast<qint64>(d);
}

bool b(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString t = v.toString();
        // The match is exact: "TRUE" and " 1" are false.
        return t == QLatin1String("1") || t == QLatin1String("true");
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // Only 1 counts as true; 2 or -1 is false, unlike in C++.
        return v.toDouble() == 1.0;
    default:
        return false;
    }
}

std::optional<QDateTime> parseUtc(const QVariant& v) {
    QString t = s(v);
    if (t.isEmpty()) return std::nullopt;
    // Without a T the text is taken as the stored UTC form: "2024-05-01 10:00:00" becomes
    // "2024-05-01T10:00:00Z". Without the Z, Qt would read it as local time. A text that has a T
    // keeps its own offset.
    if (!t.contains(QLatin1Char('T'))) {
        const auto blank = t.indexOf(QLatin1Char(' '));
        if (blank >= 0) t[blank] = QLatin1Char('T');
        t += QLatin1Char('Z');
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) return std::nullopt;
    return dt.toLocalTime();
}

std::optional<QDate> parseDate(const QVariant& v) {
    const QString t = s(v);
    if (t.size() < 10) return std::nullopt;
    // What follows the tenth character is ignored and no time zone is applied, so a stored instant
    // gives its UTC day. Impossible dates such as 2023-02-30 give none.
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

std::optional<int> ageOn(const QVariant& birthDate, const QDate& on) {
    const auto born = parseDate(birthDate);
    if (!born) return std::nullopt;
    int years = on.year() - born->year();
    // The year counts only once the birthday is reached: born 2000-06-15, the age is 23 on
    // 2024-06-14 and 24 the day after.
    if (on.month() < born->month() || (on.month() == born->month() && on.day() < born->day()))
        --years;
    return years;
}

// Fixed width, largest unit first, so comparing these texts as strings also compares them in time.
QString toUtcText(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString nowUtc() {
    // Formatting a date is far dearer than reading the clock; bulk writes stamp many rows
    // within one second, so the text of the current second is kept.
    static qint64 second = -1;
    static QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = toUtcText(QDateTime::fromSecsSinceEpoch(now, Qt::UTC));
        second = now;
    }
    return text;
}

// The local calendar day, whereas nowUtc() is in UTC: near midnight the two can show different
// dates.
QString today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

QPair<QString, QString> dayRangeUtc(const QDateTime& t) {
    const QDateTime start(t.toLocalTime().date(), QTime(0, 0), QTimeZone::systemTimeZone());
    // The end is the day's last second, since BETWEEN includes both ends. At UTC+3, 2024-05-01
    // runs from "2024-04-30 21:00:00" to "2024-05-01 20:59:59".
    return {toUtcText(start), toUtcText(start.addSecs(86400 - 1))};
}

QString dateFmt(const std::optional<QDateTime>& t, bool time) {
    if (!t) return QStringLiteral("—");
    // Prints the time in the zone it carries, with no conversion; parseUtc() already hands out
    // local time.
    return t->toString(time ? QStringLiteral("yyyy/MM/dd  HH:mm") : QStringLiteral("yyyy/MM/dd"));
}

QString timeFmt(const std::optional<QDateTime>& t) {
    if (!t) return QStringLiteral("—");
    return t->toString(QStringLiteral("HH:mm"));
}

QString longDate(const QDateTime& t) {
    static const char16_t* const days[] = {u"الاثنين", u"الثلاثاء", u"الأربعاء", u"الخميس",
                                           u"الجمعة",  u"السبت",    u"الأحد"};
    static const char16_t* const months[] = {
        u"كانون الثاني", u"شباط", u"آذار",  u"نيسان",       u"أيار",         u"حزيران",
        u"تموز",         u"آب",   u"أيلول", u"تشرين الأول", u"تشرين الثاني", u"كانون الأول"};
    const QDate d = t.date();
    // Qt counts weekdays from Monday = 1 and months from 1, hence the - 1: Wednesday 2024-05-01
    // takes days[2] and months[4]. The date must be valid, as an invalid one has weekday 0.
    return QString::fromUtf16(days[d.dayOfWeek() - 1]) + QLatin1Char(' ') +
           QString::number(d.day()) + QLatin1Char(' ') + QString::fromUtf16(months[d.month() - 1]) +
           QLatin1Char(' ') + QString::number(d.year());
}

} // namespace util
