/*
 * Builds an Arabic letter from a report row and a patient row, as a list of paragraphs without
 * layout. letter() reads the fields by key, settles the masculine or feminine wording once, and
 * joins fixed phrases with the date, time and rest-day texts that the other functions make. Which
 * sentences appear depends on the report's kind and on which fields are filled. The functions
 * share no changing state, and the day and month names are fixed here, so they do not vary with
 * the system's locale.
 */
#include "clinic/letter/report_letter.h"

#include "desk/core/util/plural.h"

namespace ReportWork {

namespace {
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}
} // namespace

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("attendance")) return QStringLiteral("إفادة مراجعة طبية");
    if (kind == QLatin1String("sick_leave")) return QStringLiteral("تقرير إجازة مرضية");
    return QStringLiteral("تقرير طبي");
}

QString ymd(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dmy(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString longDay(const QDate& d) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, so the list starts on Monday: 2 March
    // 2025 gives 7 and takes days[6]. The date must be valid; an invalid one gives 0, which would
    // index before both arrays.
    static const char16_t* const days[] = {u"الاثنين", u"الثلاثاء", u"الأربعاء", u"الخميس",
                                           u"الجمعة",  u"السبت",    u"الأحد"};
    static const char16_t* const months[] = {u"يناير",  u"فبراير", u"مارس",   u"أبريل",
                                             u"مايو",   u"يونيو",  u"يوليو",  u"أغسطس",
                                             u"سبتمبر", u"أكتوبر", u"نوفمبر", u"ديسمبر"};
    return QString::fromUtf16(days[d.dayOfWeek() - 1]) + QLatin1Char(' ') +
           QString::number(d.day()) + QLatin1Char(' ') + QString::fromUtf16(months[d.month() - 1]) +
           QLatin1Char(' ') + QString::number(d.year());
}

std::optional<QString> clock(const QString& typed) {
    const QStringList parts = typed.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || m < 0) return std::nullopt;
    // Hours 0 and 12 both read 12: "0:05" gives "12:05 صباحاً", "12:00" gives "12:00 مساءً" and
    // "16:30" gives "4:30 مساءً".
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QString::number(twelve) + QLatin1Char(':') +
           QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           (h >= 12 ? QStringLiteral("مساءً") : QStringLiteral("صباحاً"));
}

QString restDays(int n) {
    static const util::CountForms days{QStringLiteral("يوم واحد"), QStringLiteral("يومين"),
                                       QStringLiteral("أيام"), QStringLiteral("يوماً"),
                                       QStringLiteral("يوم")};
    return util::countOf(n, days);
}

QStringList letter(const Row& report, const Row& patient, std::optional<QDate> today) {
    // The age is counted to this date too, so it is the age on the letter's day, not on the day of
    // the visit.
    const QDate now = today.value_or(QDate::currentDate());
    // A gender text that does not begin with a small f, an empty one included, takes the masculine
    // wording.
    const bool f = text(patient, "gender").startsWith(QLatin1Char('f'));
    const QString kind = text(report, "kind");
    const QDate seen = util::parseDate(report.value(QStringLiteral("seen_on"))).value_or(now);
    const auto age = util::ageOn(patient.value(QStringLiteral("birth_date")), now);

    QString time;
    if (kind == QLatin1String("attendance") && !text(report, "from_time").isEmpty()) {
        // A time not of the form H:MM is shown as typed.
        const QString from = text(report, "from_time");
        time = QStringLiteral(" من الساعة ") + clock(from).value_or(from.trimmed());
        // An end time alone is not shown: it is read only when there is a start time.
        if (const QString to = text(report, "to_time"); !to.isEmpty())
            time += QStringLiteral(" حتى الساعة ") + clock(to).value_or(to.trimmed());
    }
    QString first = QStringLiteral("نفيد بأنّ ") +
                    (f ? QStringLiteral("المريضة") : QStringLiteral("المريض")) + QLatin1Char(' ') +
                    text(patient, "name");
    if (age) first += QStringLiteral("، العمر ") + QString::number(*age) + QStringLiteral(" سنة،");
    first += QLatin1Char(' ') + (f ? QStringLiteral("راجعت") : QStringLiteral("راجع")) +
             QStringLiteral(" عيادتنا يوم ") + longDay(seen) + time +
             (kind == QLatin1String("attendance") ? QStringLiteral(" لتلقّي العلاج.")
                                                  : QStringLiteral("."));
    QStringList out{first};

    if (const QString body = text(report, "body").trimmed(); !body.isEmpty()) out << body;

    const qint64 days = util::i(report.value(QStringLiteral("rest_days")));
    const auto restFrom = util::parseDate(report.value(QStringLiteral("rest_from")));
    // Without a count of at least 1 and a readable first day, the whole paragraph is left out
    // rather than written with a gap in it.
    if (kind == QLatin1String("sick_leave") && days >= 1 && restFrom) {
        QString rest =
            QStringLiteral("وبناءً على ") +
            (f ? QStringLiteral("حالتها") : QStringLiteral("حالته")) + QStringLiteral(" الصحية ") +
            (f ? QStringLiteral("تحتاج") : QStringLiteral("يحتاج")) +
            QStringLiteral(" إلى راحة مدتها ") + restDays(int(days)) + QStringLiteral("، ");
        // The first day counts as a rest day, so the last is days - 1 later: 3 days from
        // 10/03/2025 end on 12/03/2025. A single day is given as one date, not a range.
        if (days == 1)
            rest += QStringLiteral("بتاريخ ") + dmy(*restFrom) + QLatin1Char('.');
        else
            rest += QStringLiteral("من ") + dmy(*restFrom) + QStringLiteral(" حتى ") +
                    dmy(restFrom->addDays(days - 1)) + QLatin1Char('.');
        out << rest;
    }
    out << QStringLiteral("أُعطي هذا التقرير بناءً على طلب ") +
               (f ? QStringLiteral("المريضة") : QStringLiteral("المريض")) +
               QStringLiteral(" لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه الغير.");
    return out;
}

} // namespace ReportWork
