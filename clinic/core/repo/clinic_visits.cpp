// Clinic repository: starting and finishing visits, and the visit's prescription.
#include "clinic/core/repo/clinic.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/text.h"

#include <QJsonDocument>
#include <QRegularExpression>

// Carries a visit from opening to closing, together with its notes and its prescription.
// startVisit returns a fitting existing visit when there is one, and otherwise creates it, moves
// its appointment into the room and attaches the appointment's invoices. visitFields turns typed
// texts into storable values without touching the database, and saveVisit writes the row it is
// given. finishVisit closes the visit and its appointment and updates the patient in one
// transaction. prescribe keeps the prescription's own row and replaces its lines as a whole.
QString Clinic::startVisit(const QString& patientId, const QString& apptId) {
    _require(Work::clinical);
    _checkLinks(patientId, {}, apptId);
    LocalDb& d = db();
    // This lookup comes before the status check and does not look at the visit's own status, so
    // the visit of an appointment that is already done can still be opened.
    if (!apptId.isEmpty()) {
        // The oldest visit of the appointment, so every workstation opens the same one when
        // two were started offline for it.
        if (const auto v = d.one(QStringLiteral("SELECT id FROM cl_visits WHERE appointment_id = "
                                                "? AND deleted_at IS NULL ORDER BY started_at, id "
                                                "LIMIT 1"),
                                 {apptId}))
            return util::s(v->value(QStringLiteral("id")));
    }
    // An open visit of today is reused, also for a different appointment.
    const QString dayStart = util::dayRangeUtc(QDateTime::currentDateTime()).first;
    // started_at is stored in UTC, so the local day's start is converted before comparing: at
    // UTC+3 today begins at 21:00 UTC of the day before. Returning here leaves the given
    // appointment's status and links unchanged.
    if (const auto v = d.one(QStringLiteral("SELECT id FROM cl_visits WHERE patient_id = ? AND "
                                            "status = 'open' AND started_at >= ? AND deleted_at "
                                            "IS NULL"),
                             {patientId, dayStart}))
        return util::s(v->value(QStringLiteral("id")));
    // A new visit puts its appointment in the room: only a patient who is here may go in.
    if (!apptId.isEmpty()) {
        // refusalFor gives a message when the status forbids the start and nothing when it is
        // allowed. It is asked before the transaction, so a refusal writes nothing.
        const QString status = util::s(_appointment(apptId).value(QStringLiteral("status")));
        if (const auto why = Appt::refusalFor(Appt::Action::startVisit, status))
            throw ClinicError(*why);
    }

    return d.tx([&](LocalDb::Tx& tx) {
        // doctor_id stays null when the user at this desk is not a doctor.
        const QString id = d.insert(
            QStringLiteral("cl_visits"),
            {{QStringLiteral("patient_id"), patientId},
             {QStringLiteral("appointment_id"), apptId.isEmpty() ? QVariant() : QVariant(apptId)},
             {QStringLiteral("doctor_id"), m_desk.isDoctor() ? _userId() : QVariant()},
             {QStringLiteral("status"), QStringLiteral("open")},
             {QStringLiteral("started_at"), util::nowUtc()}},
            &tx);
        if (!apptId.isEmpty()) {
            // The appointment is read again for its arrival time. A recorded arrival is kept, and
            // the current time is used only when there is none.
            const auto appt = d.find(QStringLiteral("cl_appointments"), apptId);
            const QString arrived =
                appt ? util::s(appt->value(QStringLiteral("arrived_at"))) : QString();
            d.update(QStringLiteral("cl_appointments"), apptId,
                     {{QStringLiteral("status"), QStringLiteral("in_room")},
                      {QStringLiteral("arrived_at"), arrived.isEmpty() ? util::nowUtc() : arrived}},
                     &tx);
            // charge stores a null visit_id when the invoice is made before the visit exists. Such
            // invoices of this appointment are attached now; those already tied to a visit are
            // left alone.
            for (const auto& inv : d.q(QStringLiteral("SELECT id FROM cl_invoices WHERE "
                                                      "appointment_id = ? AND visit_id IS NULL"),
                                       {apptId}))
                d.update(QStringLiteral("cl_invoices"), util::s(inv.value(QStringLiteral("id"))),
                         {{QStringLiteral("visit_id"), id}}, &tx);
        }
        return id;
    });
}

// Writes `fields` as they come, without trimming or converting; visitFields does that work.
void Clinic::saveVisit(const QString& id, const Row& fields) {
    _require(Work::clinical);
    if (!db().find(QStringLiteral("cl_visits"), id))
        throw ClinicError(QStringLiteral("الزيارة غير موجودة."));
    db().update(QStringLiteral("cl_visits"), id, fields);
}

// The names serve twice: as keys of the typed row and as keys inside the JSON text stored under
// vitals. Renaming one would hide the values already saved under it.
const QStringList& Clinic::vitalKeys() {
    static const QStringList keys{QStringLiteral("bp_sys"), QStringLiteral("bp_dia"),
                                  QStringLiteral("pulse"),  QStringLiteral("temp"),
                                  QStringLiteral("spo2"),   QStringLiteral("weight"),
                                  QStringLiteral("sugar")};
    return keys;
}

// Unlike the vitals, each of these is stored under its own key in the visit row.
const QStringList& Clinic::visitTextKeys() {
    static const QStringList keys{QStringLiteral("complaint"),   QStringLiteral("illness"),
                                  QStringLiteral("examination"), QStringLiteral("diagnosis"),
                                  QStringLiteral("plan"),        QStringLiteral("private_notes")};
    return keys;
}

// The result holds every text key, vitals and follow_up_on even when nothing was typed, so saving
// it also clears what the user emptied.
Row Clinic::visitFields(const Row& typed) {
    Row out;
    for (const QString& key : visitTextKeys())
        out.insert(key, util::s(typed.value(key)).trimmed());

    // Empty measurements are left out, so a visit without any stores "{}". The others stay JSON
    // strings with Latin digits, such as {"pulse":"72"}, and their range is not checked.
    QJsonObject vitals;
    for (const QString& key : vitalKeys()) {
        const QString value = util::s(typed.value(key)).trimmed();
        if (!value.isEmpty()) vitals.insert(key, util::latinDigits(value));
    }
    out.insert(QStringLiteral("vitals"),
               QString::fromUtf8(QJsonDocument(vitals).toJson(QJsonDocument::Compact)));

    // A date typed without leading zeros (2025/1/5) is still that date; it is stored in the
    // calendar-date form every query and the screen's own reload read.
    QString follow = util::latinDigits(util::s(typed.value(QStringLiteral("follow_up_on"))))
                         .trimmed()
                         .replace(QLatin1Char('/'), QLatin1Char('-'));
    static const QRegularExpression dateForm(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    // Stays null, without an error, when the text is empty, has another form or names no real day:
    // 2025-02-30 fits the pattern but fails isValid.
    QVariant followUp;
    if (const auto m = dateForm.match(follow); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid()) followUp = d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    out.insert(QStringLiteral("follow_up_on"), followUp);
    return out;
}

// May be called again on a finished visit: the first finished_at is kept.
void Clinic::finishVisit(const QString& id) {
    _require(Work::clinical);
    LocalDb& d = db();
    const auto visit = d.find(QStringLiteral("cl_visits"), id);
    if (!visit) throw ClinicError(QStringLiteral("الزيارة غير موجودة."));
    d.tx([&](LocalDb::Tx& tx) {
        const QString finished = util::s(visit->value(QStringLiteral("finished_at")));
        d.update(QStringLiteral("cl_visits"), id,
                 {{QStringLiteral("status"), QStringLiteral("done")},
                  {QStringLiteral("finished_at"), finished.isEmpty() ? util::nowUtc() : finished}},
                 &tx);
        // The appointment ends with its visit, unless it was cancelled or is done already.
        const QString apptId = util::s(visit->value(QStringLiteral("appointment_id")));
        const auto appt = d.find(QStringLiteral("cl_appointments"), apptId);
        // Empty when the visit has no appointment row or statusOf does not know the stored text;
        // the appointment is then left as it is.
        const auto status =
            appt ? Appt::statusOf(util::s(appt->value(QStringLiteral("status")))) : std::nullopt;
        if (status && *status != Appt::Status::done && Appt::allowed(Appt::Action::finish, *status))
            d.update(QStringLiteral("cl_appointments"), apptId,
                     {{QStringLiteral("status"), QStringLiteral("done")}}, &tx);
        // Takes the start of the visit, not its end, so a visit finished after midnight still
        // counts for the day it began.
        d.update(QStringLiteral("cl_patients"), util::s(visit->value(QStringLiteral("patient_id"))),
                 {{QStringLiteral("last_visit_at"), visit->value(QStringLiteral("started_at"))}},
                 &tx);
    });
}

// Only the visit's id is checked against the database; patient, doctor and start time are taken
// from the row the caller passes.
void Clinic::prescribe(const Row& visit, const Rows& lines, const QString& notes) {
    _require(Work::clinical);
    LocalDb& d = db();
    if (!d.find(QStringLiteral("cl_visits"), util::s(visit.value(QStringLiteral("id")))))
        throw ClinicError(QStringLiteral("الزيارة غير موجودة."));
    Rows kept;
    for (const auto& l : lines)
        if (!util::s(l.value(QStringLiteral("name"))).trimmed().isEmpty()) kept << l;
    const QString visitId = util::s(visit.value(QStringLiteral("id")));
    const auto existing =
        d.one(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), {visitId});
    // With no named drug and no earlier prescription nothing is written, not even the notes. If
    // one exists, the code goes on, so an emptied list removes its old lines.
    if (kept.isEmpty() && !existing) return;

    d.tx([&](LocalDb::Tx& tx) {
        const QVariant note = notes.isEmpty() ? QVariant() : QVariant(notes);
        QString rxId;
        // An existing prescription keeps its id, number and issue date. Its old lines are deleted
        // before the new ones go in, so removed drugs disappear without comparing the lists.
        if (existing) {
            rxId = util::s(existing->value(QStringLiteral("id")));
            d.update(QStringLiteral("cl_prescriptions"), rxId, {{QStringLiteral("notes"), note}},
                     &tx);
            d.exec(QStringLiteral("DELETE FROM cl_prescription_lines WHERE prescription_id = ?"),
                   {rxId});
        } else {
            // The prescription bears the day of the visit even when written later; the current
            // time is used only if the start cannot be parsed.
            const QDate issued = util::parseUtc(visit.value(QStringLiteral("started_at")))
                                     .value_or(QDateTime::currentDateTime())
                                     .date();
            rxId = d.insert(
                QStringLiteral("cl_prescriptions"),
                {{QStringLiteral("patient_id"), visit.value(QStringLiteral("patient_id"))},
                 {QStringLiteral("visit_id"), visitId},
                 {QStringLiteral("doctor_id"), visit.value(QStringLiteral("doctor_id"))},
                 {QStringLiteral("number"),
                  util::i(d.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_prescriptions"))) +
                      1},
                 {QStringLiteral("issued_on"), issued.toString(QStringLiteral("yyyy-MM-dd"))},
                 {QStringLiteral("notes"), note}},
                &tx);
        }
        for (qsizetype k = 0; k < kept.size(); ++k) {
            // A line loaded from the earlier prescription may still carry the id of a row just
            // deleted. Without it, each line goes in as a new row.
            Row line = kept[k];
            line.remove(QStringLiteral("id"));
            line.insert(QStringLiteral("prescription_id"), rxId);
            // Position among the kept lines, from 0: a drug, a blank line and a second drug give 0
            // and 1, without a gap.
            line.insert(QStringLiteral("sort"), k);
            d.insert(QStringLiteral("cl_prescription_lines"), line, &tx);
        }
    });
}
