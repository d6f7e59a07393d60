// The vaccination schedule and its rules.
#include "clinic/core/care/vaccines.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/desk/desk.h"

#include <QTimeZone>

namespace Vaccines {

// Holds the fixed dose list and derives a child's card from it by matching stored rows to doses by
// code. card() walks the schedule, dates each dose with dueDate(), finds its record among those
// recorded() returns and has stateOf() classify it. give() adds such a record after the checks on
// role, patient and code. States are not stored; they depend on the moment passed in as now.
const QList<Dose>& schedule() {
    static const QList<Dose> list{
        {"bcg", 0, u"السل (BCG)"},
        {"hepb-1", 0, u"التهاب الكبد ب 1"},
        {"opv-0", 0, u"شلل فموي (الجرعة صفر)"},
        {"dtp-1", 2, u"اللقاح الحاوي على الرباعي 1"},
        {"ipv-1", 2, u"شلل عضلي 1"},
        {"hepb-2", 2, u"التهاب الكبد ب 2"},
        {"dtp-2", 4, u"اللقاح الحاوي على الرباعي 2"},
        {"ipv-2", 4, u"شلل عضلي 2"},
        {"dtp-3", 6, u"اللقاح الحاوي على الرباعي 3"},
        {"hepb-3", 6, u"التهاب الكبد ب 3"},
        {"opv-1", 6, u"شلل فموي 1"},
        {"mmr-1", 12, u"الحصبة والنكاف والحميراء MMR 1"},
        {"opv-2", 12, u"شلل فموي 2"},
        {"vita-1", 12, u"فيتامين A (200000 وحدة)"},
        {"dtp-b", 18, u"الرباعي الداعم"},
        {"opv-b", 18, u"شلل فموي داعم"},
        {"mmr-2", 18, u"MMR 2"},
        {"vita-2", 18, u"فيتامين A (200000 وحدة)"},
        {"dt", 72, u"ثنائي طفلي (الصف الأول)"},
        {"opv-s", 72, u"شلل فموي (الصف الأول)"},
        {"td", 132, u"ثنائي كهلي (الصف السادس)"},
    };
    return list;
}

std::optional<Dose> dose(const QString& code) {
    for (const Dose& d : schedule())
        if (code == QLatin1String(d.code)) return d;
    return std::nullopt;
}

QDate dueDate(const QDate& birth, int months) {
    // Months count from 0 here so that December does not spill into the next year. Born 31 August
    // 2023 with 6 months: total is 7 + 6 = 13, giving year 2024, month 2, and 30 days after 1
    // February is 2 March 2024.
    const int total = birth.month() - 1 + months;
    const QDate first(birth.year() + total / 12, total % 12 + 1, 1);
    // The birth day in that month; a day the month does not have runs on into the next.
    return first.addDays(birth.day() - 1);
}

QString stateName(State s) {
    switch (s) {
    case State::given:
        return QStringLiteral("given");
    case State::overdue:
        return QStringLiteral("overdue");
    case State::soon:
        return QStringLiteral("soon");
    case State::later:
        return QStringLiteral("later");
    }
    return {};
}

State stateOf(const QDate& due, bool given, const QDateTime& now) {
    if (given) return State::given;
    // Midnight is taken in the zone of now, so both sides of the comparisons share the same day
    // boundaries.
    const QDateTime midnight(due, QTime(0, 0), now.timeZone());
    // Both limits are strict: a dose due 1 March is still soon at midnight on 15 March and overdue
    // right after it, and one exactly 30 days ahead is later.
    if (midnight.addDays(14) < now) return State::overdue;
    if (midnight < now.addDays(30)) return State::soon;
    return State::later;
}

Rows recorded(const Clinic& clinic, const QString& patientId) {
    return clinic.db().q(QStringLiteral("SELECT * FROM cl_vaccinations WHERE patient_id = ? AND "
                                        "deleted_at IS NULL"),
                         {patientId});
}

std::optional<QList<Entry>> card(const Clinic& clinic, const Row& patient, const QDateTime& now) {
    const auto birth = util::parseDate(patient.value(QStringLiteral("birth_date")));
    if (!birth) return std::nullopt;
    QHash<QString, Row> byCode;
    // One row per code is kept; a repeated code replaces the row read before it.
    for (const Row& r : recorded(clinic, util::s(patient.value(QStringLiteral("id")))))
        byCode.insert(util::s(r.value(QStringLiteral("code"))), r);
    QList<Entry> out;
    for (const Dose& d : schedule()) {
        const QDate due = dueDate(*birth, d.months);
        const auto hit = byCode.constFind(QLatin1String(d.code));
        std::optional<Row> given;
        if (hit != byCode.constEnd()) given = *hit;
        out << Entry{d, due, stateOf(due, given.has_value(), now), given};
    }
    return out;
}

QString give(Clinic& clinic, const QString& patientId, const QString& code, const QString& lot,
             const QDate& on) {
    clinic._require(Clinic::Work::clinical);
    clinic._checkPatient(patientId);
    // card() looks up schedule codes only, so a record under another code would not show there.
    if (!dose(code)) throw ClinicError(QStringLiteral("هذه الجرعة ليست في جدول اللقاحات."));
    const auto& user = clinic.desk().user();
    // With no user, or a user without an id, user_id is stored as null.
    const QJsonValue member = user ? user->value(QStringLiteral("id")) : QJsonValue();
    return clinic.db().insert(
        QStringLiteral("cl_vaccinations"),
        {{"patient_id", patientId},
         {"code", code},
         {"given_on", on.toString(QStringLiteral("yyyy-MM-dd"))},
         {"lot", lot.trimmed()},
         {"user_id", member.isUndefined() || member.isNull() ? QVariant() : member.toVariant()}});
}

} // namespace Vaccines
