/*
 * Builds the panel in two steps: the next day's list is filtered down to booked appointments for
 * everyone, then a single grouped query finds due follow-ups for doctors. Both steps take their
 * dates from the same `now`.
 */
#include "clinic/core/read/reminders.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/util/values.h"

namespace {
constexpr int kFollowUpWindowDays = 7;
constexpr int kFollowUpLimit = 8;
} // namespace

Reminders loadReminders(Clinic& clinic, const QDateTime& now) {
    Reminders out;
    for (const Row& r : clinic.day(now.addSecs(24 * 3600).date()))
        if (util::s(r.value(QStringLiteral("status"))) == QLatin1String("booked"))
            out.tomorrow << r;
    // Other members leave here with followUps empty, and the query never runs for them.
    if (!clinic.session().isDoctor()) return out;
    const QDate today = now.date();
    // ISO text sorts in date order, so BETWEEN works on strings and includes both ends: on 15 May
    // the range is 8 to 22 May.
    const QString from = today.addDays(-kFollowUpWindowDays).toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = today.addDays(kFollowUpWindowDays).toString(QStringLiteral("yyyy-MM-dd"));
    const QString dayStart = util::dayRangeUtc(now).first;
    // The window is applied before grouping, so MAX picks the latest follow-up inside it. One
    // appointment from the start of today that is not cancelled removes the patient.
    out.followUps = clinic.db().q(
        QStringLiteral(
            "SELECT v.patient_id, MAX(v.follow_up_on) AS due, p.name, p.phone, p.file_no "
            "FROM cl_visits v JOIN cl_patients p ON p.id = v.patient_id "
            "WHERE v.deleted_at IS NULL AND p.deleted_at IS NULL "
            "AND v.follow_up_on BETWEEN ? AND ? AND NOT EXISTS (SELECT 1 FROM cl_appointments "
            "a WHERE a.patient_id = v.patient_id AND a.starts_at >= ? AND a.status <> "
            "'cancelled') GROUP BY v.patient_id ORDER BY due LIMIT ?"),
        {from, to, dayStart, kFollowUpLimit});
    return out;
}
