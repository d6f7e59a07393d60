// Clinic repository: booking, the day's waiting queue, status changes, moving an
// appointment and the day list.
#include "clinic/core/repo/clinic.h"

#include "desk/core/desk/desk.h"

#include <algorithm>

namespace {
const QString kAppointments = QStringLiteral("cl_appointments");
} // namespace

// Checks the caller, the patient, the time and the service in that order, then inserts the row as
// "booked" and returns its id. No queue number is given here; that happens in arrive().
QString Clinic::book(const QString& patientId, const QDateTime& start, const QString& notes,
                     const QString& serviceId, const QString& source) {
    _require(Work::records);
    _checkPatient(patientId);
    if (!start.isValid()) throw ClinicError(QStringLiteral("اختر وقت الموعد."));
    LocalDb& d = db();
    const auto service = d.find(QStringLiteral("cl_services"), serviceId);
    if (!serviceId.isEmpty() && !service) throw ClinicError(QStringLiteral("الخدمة غير موجودة."));
    qint64 minutes = 0;
    if (service) minutes = util::i(service->value(QStringLiteral("minutes")));
    // The service's own length counts first, then the clinic's slot length, and never less than 5
    // minutes: a service of 3 minutes books 5, one of 0 minutes books slotMinutes().
    if (minutes < 1) minutes = slotMinutes();
    minutes = std::max<qint64>(minutes, 5);
    const Row row{
        {QStringLiteral("patient_id"), patientId},
        {QStringLiteral("service_id"), serviceId.isEmpty() ? QVariant() : QVariant(serviceId)},
        {QStringLiteral("doctor_id"), QVariant()},
        {QStringLiteral("starts_at"), _utc(start)},
        {QStringLiteral("ends_at"), _utc(start.addSecs(minutes * 60))},
        {QStringLiteral("status"), QStringLiteral("booked")},
        {QStringLiteral("source"), source},
        {QStringLiteral("notes"), notes.isEmpty() ? QVariant() : QVariant(notes)},
        {QStringLiteral("user_id"), _userId()},
    };
    // Inside a transaction so that a walk-in's booking and arrival notify once, together.
    return d.tx([&](LocalDb::Tx& tx) { return d.insert(kAppointments, row, &tx); });
}

// book() must come first, because arrive() reads back the row it inserted. The start is the
// current time, so the patient is numbered in today's queue.
QString Clinic::walkIn(const QString& patientId) {
    return db().tx([&](LocalDb::Tx&) {
        const QString id =
            book(patientId, QDateTime::currentDateTime(), {}, {}, QStringLiteral("walk_in"));
        arrive(id);
        return id;
    });
}

void Clinic::arrive(const QString& id) {
    _require(Work::records);
    LocalDb& d = db();
    // The status and the highest number are read in the same transaction that writes the new
    // number, so the number is based on what the database holds at that moment.
    d.tx([&](LocalDb::Tx& tx) {
        const Row appt = _appointment(id);
        const QString status = util::s(appt.value(QStringLiteral("status")));
        if (status == QLatin1String("arrived")) return; // already here: keeps his number
        if (const auto why = Appt::refusalFor(Appt::Action::arrive, status))
            throw ClinicError(*why);
        // The queue belongs to the day of the appointment's start, not to the moment of arrival;
        // today stands in when the stored start cannot be read.
        const QDateTime at = util::parseUtc(appt.value(QStringLiteral("starts_at")))
                                 .value_or(QDateTime::currentDateTime());
        const auto [from, to] = util::dayRangeUtc(at);
        // Every status counts towards the maximum, so the number of a patient who has since been
        // seen or cancelled is not handed out again: after 1, 2 and 3 the next is 4.
        const qint64 m = util::i(d.scalar(QStringLiteral("SELECT MAX(queue_no) m FROM "
                                                         "cl_appointments WHERE starts_at "
                                                         "BETWEEN ? AND ?"),
                                          {from, to}));
        // An appointment that already holds a number, say 2, keeps it when it is marked as arrived
        // again instead of going to the end of the queue.
        const qint64 own = util::i(appt.value(QStringLiteral("queue_no")));
        d.update(kAppointments, id,
                 {{QStringLiteral("status"), QStringLiteral("arrived")},
                  {QStringLiteral("arrived_at"), util::nowUtc()},
                  {QStringLiteral("queue_no"), own >= 1 ? own : m + 1}},
                 &tx);
    });
}

// Setting the status an appointment already has does nothing. Any other change must have an action
// that leads to it, and that action must be allowed from the current status.
void Clinic::setStatus(const QString& id, const QString& status) {
    const auto to = Appt::statusOf(status);
    if (!to) throw ClinicError(QStringLiteral("حالة الموعد غير معروفة: ") + status);
    _require(Work::records);
    const QString from = util::s(_appointment(id).value(QStringLiteral("status")));
    if (from == status) return;
    const auto action = Appt::actionTo(*to);
    if (!action) throw ClinicError(QStringLiteral("ينتهي الموعد بإنهاء زيارته من شاشة المعاينة."));
    // Arrival needs more than a new status: arrive() also records the time and assigns the queue
    // number that day() sorts by.
    if (*action == Appt::Action::arrive) {
        arrive(id);
        return;
    }
    if (const auto why = Appt::refusalFor(*action, from)) throw ClinicError(*why);
    db().update(kAppointments, id, {{QStringLiteral("status"), status}});
}

// An `error` means nothing was written. A `clash` is only a notice: the move has been stored and
// the text names the overlapping patient and his time. Both are empty when the new time is free.
Clinic::Moved Clinic::reschedule(const QString& id, const QDateTime& start, int minutes) {
    _require(Work::records);
    LocalDb& d = db();
    // Refusals are decided before the transaction, so that they write and notify nothing.
    const auto appt = _live(kAppointments, id);
    if (!appt) return {std::nullopt, QStringLiteral("الموعد غير موجود.")};
    if (!start.isValid()) return {std::nullopt, QStringLiteral("اختر وقت الموعد.")};
    const QString status = util::s(appt->value(QStringLiteral("status")));
    if (status == QLatin1String("done") || status == QLatin1String("in_room"))
        return {std::nullopt, QStringLiteral("هذه الزيارة بدأت أو انتهت، لا يمكن نقلها.")};
    const bool waiting = status == QLatin1String("booked") || status == QLatin1String("no_show") ||
                         status == QLatin1String("cancelled");
    // The minute of grace lets the current minute be picked: at 10:00:30 a start of 10:00 passes
    // and 09:59 is refused. An arrived patient is exempt and may be moved to an earlier time
    // today.
    if (waiting && start < QDateTime::currentDateTime().addSecs(-60))
        return {std::nullopt, QStringLiteral("هذا الوقت مضى. اختر وقتاً قادماً.")};
    // A patient in the waiting room is here today: his appointment moves within today.
    if (status == QLatin1String("arrived") && start.date() != QDate::currentDate())
        return {std::nullopt, QStringLiteral("المريض في الانتظار اليوم؛ انقل موعده ضمن اليوم.")};
    return d.tx([&](LocalDb::Tx& tx) -> Moved {
        // The length is rounded to the nearest 5 minutes and kept between 5 and 480: 17 becomes
        // 15, 18 becomes 20, 0 becomes 5 and 600 becomes 480.
        const qint64 duration =
            std::clamp<qint64>(util::i(util::roundHalfAway(minutes / 5.0)) * 5, 5, 480);
        const QString from = _utc(start);
        const QString to = _utc(start.addSecs(duration * 60));
        Row changes{{QStringLiteral("starts_at"), from}, {QStringLiteral("ends_at"), to}};
        // Giving a missed or cancelled appointment a new time books it again; the other movable
        // statuses stay as they are.
        if (status == QLatin1String("no_show") || status == QLatin1String("cancelled"))
            changes.insert(QStringLiteral("status"), QStringLiteral("booked"));
        d.update(kAppointments, id, changes, &tx);

        const QVariant doctor = appt->value(QStringLiteral("doctor_id"));
        // Two appointments overlap when each starts before the other ends. The comparisons are
        // strict, so 10:00-10:30 and 10:30-11:00 do not clash. An appointment without a doctor, on
        // either side, can clash with any other. The moved row is left out by its id, since it
        // already carries the new times.
        const auto hit = d.one(
            QStringLiteral("SELECT p.name, a.starts_at FROM cl_appointments a JOIN cl_patients p "
                           "ON p.id = a.patient_id WHERE a.id <> ? AND a.status IN "
                           "('booked','arrived','in_room') AND a.starts_at < ? AND a.ends_at > ? "
                           "AND (a.doctor_id IS NULL OR ? IS NULL OR a.doctor_id = ?) LIMIT 1"),
            {id, to, from, doctor, doctor});
        if (!hit) return {};
        return {util::s(hit->value(QStringLiteral("name"))) + QStringLiteral(" (") +
                    util::timeFmt(util::parseUtc(hit->value(QStringLiteral("starts_at")))) +
                    QLatin1Char(')'),
                std::nullopt};
    });
}

QList<Appt::Action> Clinic::offered(Appt::Place place, const QString& status) const {
    const auto st = Appt::statusOf(status);
    if (!st) return {};
    return Appt::offered(place, *st, m_desk.isDoctor());
}

Rows Clinic::day(const QDate& date) {
    // The visit shown is the one startVisit opens: the oldest, when two were started offline.
    const auto [from, to] = util::dayRangeUtc(QDateTime(date, QTime(12, 0)));
    // The visit and the billed total come from subqueries rather than joins, so an appointment
    // with two visits or several invoices still gives one row. The service is a left join because
    // an appointment may have none.
    Rows rows = db().q(
        QStringLiteral(
            "SELECT a.*, p.name AS patient, p.phone, p.file_no, p.balance, p.birth_date, "
            "p.gender, sv.name AS service, (SELECT id FROM cl_visits v WHERE v.appointment_id = "
            "a.id AND v.deleted_at IS NULL ORDER BY v.started_at, v.id LIMIT 1) AS visit_id, "
            "(SELECT COALESCE(SUM(total),0) "
            "FROM cl_invoices iv WHERE iv.appointment_id = a.id AND iv.deleted_at IS NULL) AS "
            "billed FROM cl_appointments a JOIN cl_patients p ON p.id = a.patient_id LEFT JOIN "
            "cl_services sv ON sv.id = a.service_id WHERE a.starts_at BETWEEN ? AND ?"),
        {from, to});
    // Rows are ordered by the rank of their status first. Among arrived patients the queue number
    // decides, so number 1 with a 10:00 appointment stands before number 2 with a 09:00 one. Other
    // rows of equal rank follow their start time.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const QString sa = util::s(a.value(QStringLiteral("status")));
        const QString sb = util::s(b.value(QStringLiteral("status")));
        const int ra = Appt::rank(sa), rb = Appt::rank(sb);
        if (ra != rb) return ra < rb;
        if (sa == QLatin1String("arrived") && sb == QLatin1String("arrived"))
            return util::i(a.value(QStringLiteral("queue_no"))) <
                   util::i(b.value(QStringLiteral("queue_no")));
        return util::s(a.value(QStringLiteral("starts_at"))) <
               util::s(b.value(QStringLiteral("starts_at")));
    });
    return rows;
}
