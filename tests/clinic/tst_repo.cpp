// The clinic repository's rules: numbers, the queue, moving appointments, the day list,
// visits, prescriptions, charges, balances, vitals and age, the patient editor's checks and
// the files a patient's file accepts.
#include "clinic_fixture.h"
#include "test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>
#include <sys/stat.h>

namespace {
// Drives the clinic repository on a real database: each test makes its own ClinicFixture, so
// numbering starts at 1 and nothing carries over between tests or data rows. Changes are made
// through the clinic's methods and then checked by reading the stored rows, not just the returned
// values. Direct updates through the database set up states that the methods would refuse or take
// several steps to reach. Refusals are checked by message, and often by the row, the database
// revision or the row counts staying as they were. Appointments are placed with localAt, in local
// time relative to today, and stored as UTC text.
QDateTime localAt(int dayOffset, int hour, int minute = 0) {
    return QDateTime(QDate::currentDate().addDays(dayOffset), QTime(hour, minute));
}
// Compares a column as text whatever type it was stored with, so an id can be checked against
// "41".
QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}
// Columns that hold counts or numbers are read as doubles too, which is why they are compared with
// 1.0 and the like.
double n(const Row& r, const char* key) {
    return util::n(r.value(QLatin1String(key)));
}
} // namespace

class TestRepo final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void numbersAreTheLocalMaximumPlusOneDeletedRowsIncluded() {
        ClinicFixture f;
        const QString a = f.patient("أحمد");
        QCOMPARE(n(f.row("cl_patients", a), "file_no"), 1.0);
        QCOMPARE(n(f.row("cl_patients", a), "balance"), 0.0);
        // This patient gets 2 and is removed. The next one gets 3, so the maximum is taken over
        // removed rows as well and a number that may already be on paper is not given out again.
        const QString b = f.patient("سامر");
        f.db().remove("cl_patients", b);
        QCOMPARE(n(f.row("cl_patients", f.patient("ليلى")), "file_no"), 3.0);

        const QString inv = f.clinic->charge(a, {{{"name", "كشف"}, {"qty", 1}, {"price", 100}}},
                                             "cash", std::nullopt);
        QCOMPARE(n(f.row("cl_invoices", inv), "number"), 1.0);
        // The same rule for invoices: removing the one invoice there is does not bring number 1
        // back.
        f.db().remove("cl_invoices", inv);
        const QString inv2 = f.clinic->charge(a, {{{"name", "كشف"}, {"qty", 1}, {"price", 100}}},
                                              "cash", std::nullopt);
        QCOMPARE(n(f.row("cl_invoices", inv2), "number"), 2.0);

        // Prescriptions count separately from files and invoices, so the first one is 1.
        const QString visit = f.clinic->startVisit(a);
        f.clinic->prescribe(f.row("cl_visits", visit), {{{"name", "Amoxicillin"}}}, "");
        QCOMPARE(f.db().scalar("SELECT number FROM cl_prescriptions WHERE visit_id = ?", {visit}),
                 1.0);
    }

    void queueNumbers() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        // Four already queued today.
        for (int k = 1; k <= 4; ++k)
            f.clinic->arrive(f.clinic->book(p, localAt(0, 9, k)));
        // Another day's queue does not count.
        f.clinic->arrive(f.clinic->book(p, localAt(1, 9)));
        // Four arrivals today came first, so this one takes 5. The number follows the day the
        // appointment is for, not the moment of arrival: tomorrow's was marked as arrived just now
        // as well, and did not use up a number of today.
        const QString a = f.clinic->book(p, localAt(0, 11));
        f.clinic->arrive(a);
        QCOMPARE(s(f.row("cl_appointments", a), "status"), QString("arrived"));
        QCOMPARE(n(f.row("cl_appointments", a), "queue_no"), 5.0);
        QVERIFY(!s(f.row("cl_appointments", a), "arrived_at").isEmpty());

        // Sent home and booked again, he keeps his number when he comes back.
        f.clinic->setStatus(a, "cancelled");
        f.clinic->setStatus(a, "booked");
        f.clinic->setStatus(a, "arrived");
        QCOMPARE(s(f.row("cl_appointments", a), "status"), QString("arrived"));
        QCOMPARE(n(f.row("cl_appointments", a), "queue_no"), 5.0);

        const QString done = f.clinic->book(p, localAt(0, 12));
        f.db().update("cl_appointments", done, {{"status", "done"}});
        // The whole row is kept for comparison, so a refusal that had already written an arrival
        // time or a number would be noticed.
        const Row before = f.row("cl_appointments", done);
        QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->arrive(done));
        QCOMPARE(f.row("cl_appointments", done), before);

        // Never twice a day: every arrival of the day holds its own number.
        const double distinct = f.db().scalar(
            "SELECT COUNT(DISTINCT queue_no) FROM cl_appointments WHERE queue_no IS NOT NULL");
        const double queued =
            f.db().scalar("SELECT COUNT(*) FROM cl_appointments WHERE queue_no IS NOT NULL");
        QCOMPARE(queued, 6.0);
        QCOMPARE(distinct, 5.0); // the other day's 1 repeats today's 1, as it should
        QCOMPARE(f.db().scalar("SELECT queue_no FROM cl_appointments WHERE starts_at = ?",
                               {Clinic::_utc(localAt(1, 9))}),
                 1.0);
    }

    void walkInArrivesNowWithTheNextNumber() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        // Booked ten minutes ago, but never on yesterday: numbers start again each day.
        const QDateTime now = QDateTime::currentDateTime();
        // Ten minutes before now, but not before midnight: at 00:04 this gives 00:00 today.
        // Yesterday's date would put the first arrival in another queue and the walk-in would get
        // 1, not 2.
        const QDateTime booked = std::max(now.addSecs(-600), QDateTime(now.date(), QTime(0, 0)));
        f.clinic->arrive(f.clinic->book(p, booked));
        // Two seconds of slack on either side, so a start stored without fractions of a second
        // still falls within the limits.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        const Row w = f.row("cl_appointments", f.clinic->walkIn(p));
        QCOMPARE(s(w, "source"), QString("walk_in"));
        QCOMPARE(s(w, "status"), QString("arrived"));
        QCOMPARE(n(w, "queue_no"), 2.0);
        QCOMPARE(s(w, "user_id"), QString("41"));
        const auto at = util::parseUtc(w.value("starts_at"));
        // The parsed time is optional, so its presence has to be tested before it is read.
        QVERIFY(at && *at >= before && *at <= QDateTime::currentDateTime().addSecs(2));
        // Without a service the length is the slot length.
        QCOMPARE(util::parseUtc(w.value("starts_at"))->secsTo(*util::parseUtc(w.value("ends_at"))),
                 15 * 60);
    }

    // The slot is set to 20 minutes, different from the default of 15, so a length of 20 can come
    // from nowhere but the settings.
    void bookTakesTheServiceLengthElseTheSlot() {
        ClinicFixture f("owner", "SYP", {{"slot_minutes", 20}});
        const QString p = f.patient("أحمد");
        const QString long_ = f.db().insert("cl_services", {{"name", "حشوة"}, {"minutes", 45}});
        // A service with 0 minutes counts as having no length of its own; taken literally it would
        // make an appointment that ends as it starts.
        const QString zero = f.db().insert("cl_services", {{"name", "استشارة"}, {"minutes", 0}});
        // Length in whole minutes, worked out from the two stored times and not from what was
        // asked for.
        const auto length = [&](const QString& id) {
            const Row r = f.row("cl_appointments", id);
            return util::parseUtc(r.value("starts_at"))
                       ->secsTo(*util::parseUtc(r.value("ends_at"))) /
                   60;
        };
        QCOMPARE(length(f.clinic->book(p, localAt(1, 10), "", long_)), 45);
        QCOMPARE(length(f.clinic->book(p, localAt(1, 11), "", zero)), 20);
        const Row r = f.row("cl_appointments", f.clinic->book(p, localAt(1, 12), "ملاحظة"));
        QCOMPARE(s(r, "status"), QString("booked"));
        QCOMPARE(s(r, "source"), QString("phone"));
        QCOMPARE(s(r, "notes"), QString("ملاحظة"));
        // A new booking is marked as changed, unlike a patient's row when its balance alone moves.
        QCOMPARE(n(r, "_dirty"), 1.0);
    }

    void reschedule_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("startInMinutes");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("error");
        // The expected length is read only where the move is accepted, so refused rows carry 0.
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("statusAfter");
        const QString past = "هذا الوقت مضى. اختر وقتاً قادماً.";
        const QString started = "هذه الزيارة بدأت أو انتهت، لا يمكن نقلها.";
        QTest::newRow("booked to the past") << "booked" << -2 << 15 << past << 0 << "booked";
        QTest::newRow("no-show to the past") << "no_show" << -2 << 15 << past << 0 << "no_show";
        QTest::newRow("cancelled to the past")
            << "cancelled" << -2 << 15 << past << 0 << "cancelled";
        // A patient who has already arrived may be given a time that has passed; the three
        // statuses above may not.
        QTest::newRow("arrived to the past") << "arrived" << -2 << 15 << "" << 15 << "arrived";
        // The test takes 30 seconds off the start, so 0 minutes means half a minute ago. That is
        // accepted, because otherwise choosing the current minute would be refused once it had
        // begun.
        QTest::newRow("half a minute ago is still now")
            << "booked" << 0 << 15 << "" << 15 << "booked";
        // The requested time is an hour ahead, so the status alone is what refuses it.
        QTest::newRow("in room") << "in_room" << 60 << 15 << started << 0 << "in_room";
        QTest::newRow("done") << "done" << 60 << 15 << started << 0 << "done";
        // Lengths go to the nearest multiple of 5 and stay between 5 and 480 minutes: 7 goes down
        // to 5, 8 goes up to 10, 2 is raised to 5 and 1000 is cut to 480.
        QTest::newRow("2 becomes 5") << "booked" << 60 << 2 << "" << 5 << "booked";
        QTest::newRow("7 becomes 5") << "booked" << 60 << 7 << "" << 5 << "booked";
        QTest::newRow("8 becomes 10") << "booked" << 60 << 8 << "" << 10 << "booked";
        QTest::newRow("1000 becomes 480") << "booked" << 60 << 1000 << "" << 480 << "booked";
        // Giving a missed or cancelled appointment a new time brings it back as booked. An arrived
        // one keeps its status, as the row above shows.
        QTest::newRow("no-show moved is booked") << "no_show" << 60 << 30 << "" << 30 << "booked";
        QTest::newRow("cancelled moved is booked")
            << "cancelled" << 60 << 30 << "" << 30 << "booked";
    }
    void reschedule() {
        QFETCH(QString, status);
        QFETCH(int, startInMinutes);
        QFETCH(int, minutes);
        QFETCH(QString, error);
        QFETCH(int, length);
        QFETCH(QString, statusAfter);
        ClinicFixture f;
        const QString id = f.clinic->book(f.patient("أحمد"), localAt(2, 9));
        // The status is written directly, so that statuses such as "done" or "in_room" can be
        // tested without going through a visit.
        f.db().update("cl_appointments", id, {{"status", status}});
        const Row before = f.row("cl_appointments", id);
        const qint64 revision = f.db().revision();
        // -2 becomes two and a half minutes ago, and 60 becomes 59 and a half minutes ahead.
        const QDateTime start = QDateTime::currentDateTime().addSecs(startInMinutes * 60 - 30);
        // An arrived patient moves within today only: just after midnight, two minutes back is
        // yesterday, which is refused for another reason.
        if (status == "arrived" && start.date() != QDate::currentDate())
            QSKIP("two minutes back is yesterday");
        const Clinic::Moved moved = f.clinic->reschedule(id, start, minutes);
        // Nothing else is booked, so a clash here would mean that the appointment was compared
        // with itself.
        QVERIFY(!moved.clash);
        const Row after = f.row("cl_appointments", id);
        QCOMPARE(s(after, "status"), statusAfter);
        if (!error.isEmpty()) {
            QCOMPARE(moved.error.value_or(QString()), error);
            // A refusal leaves the row as it was, status included: a missed appointment must not
            // turn into a booked one when its new time is rejected.
            QCOMPARE(after, before);
            QCOMPARE(f.db().revision(), revision); // a refusal notifies nobody
            return;
        }
        QVERIFY(!moved.error);
        // The start is kept to the second, and the end is counted from it with the adjusted
        // length, not the requested one.
        QCOMPARE(s(after, "starts_at"), Clinic::_utc(start));
        QCOMPARE(s(after, "ends_at"), Clinic::_utc(start.addSecs(length * 60)));
    }

    void rescheduleReportsTheClashAndStillMoves() {
        ClinicFixture f;
        f.clinic->book(f.patient("ليلى"), localAt(1, 10));
        const QString gone = f.clinic->book(f.patient("سامر"), localAt(1, 10, 30));
        f.clinic->setStatus(gone, "cancelled");
        const QString id = f.clinic->book(f.patient("أحمد"), localAt(1, 12));

        // 10:10 to 10:40 overlaps ليلى, who has 10:00 to 10:15, and also the cancelled 10:30. The
        // clash names the first with her start time. It is a notice and not an error, so the new
        // time is stored all the same.
        const Clinic::Moved hit = f.clinic->reschedule(id, localAt(1, 10, 10), 30);
        QCOMPARE(hit.clash.value_or(QString()), QString("ليلى (10:00)"));
        QVERIFY(!hit.error);
        QCOMPARE(s(f.row("cl_appointments", id), "starts_at"), Clinic::_utc(localAt(1, 10, 10)));

        // Touching ends do not clash, nor does a cancelled appointment.
        QVERIFY(!f.clinic->reschedule(id, localAt(1, 10, 15), 30).clash);
        QVERIFY(!f.clinic->reschedule(id, localAt(1, 9, 45), 15).clash);
        QCOMPARE(f.clinic->reschedule("missing", localAt(1, 9), 5).error.value_or(QString()),
                 QString("الموعد غير موجود."));
    }

    void dayListsTheQueueFirst() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        // Arrivals through the repository (they take the queue numbers); the other statuses
        // written as they would arrive from elsewhere.
        const auto at = [&](int h, int m, const QString& status) {
            const QString id = f.clinic->book(p, localAt(0, h, m));
            if (status == "arrived")
                f.clinic->arrive(id);
            else
                f.db().update("cl_appointments", id, {{"status", status}});
            return id;
        };
        const QString cancelled = at(8, 0, "cancelled");
        const QString done = at(8, 30, "done");
        const QString bookedLate = at(15, 0, "booked");
        // First in the queue but starting at 14:00, against 9:30 for the second. If arrivals were
        // sorted by start time these two would change places.
        const QString arrivedFirst = at(14, 0, "arrived"); // queue 1
        const QString noShow = at(9, 0, "no_show");
        const QString arrivedSecond = at(9, 30, "arrived"); // queue 2, earlier start
        const QString bookedEarly = at(11, 0, "booked");
        const QString inRoom = at(16, 0, "in_room");
        f.clinic->book(p, localAt(1, 9)); // another day

        QStringList order;
        for (const auto& r : f.clinic->day(QDate::currentDate()))
            order << s(r, "id");
        // The status groups come in the order in room, arrived, booked, done, no-show, cancelled.
        // Within a group arrivals go by queue number and bookings by start, so 11:00 is listed
        // before 15:00 although it was booked later. The cancelled one has the earliest start of
        // the day and still comes last.
        QCOMPARE(order, (QStringList{inRoom, arrivedFirst, arrivedSecond, bookedEarly, bookedLate,
                                     done, noShow, cancelled}));
        // The rows carry the patient's name and file number along with the appointment, and the
        // billed amount is 0 when there is no invoice.
        const Row first = f.clinic->day(QDate::currentDate()).first();
        QCOMPARE(s(first, "patient"), QString("أحمد"));
        QCOMPARE(n(first, "file_no"), 1.0);
        QCOMPARE(n(first, "billed"), 0.0);
    }

    void startVisitReusesAndLinks() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const QString appt = f.clinic->book(p, localAt(0, 9));
        f.clinic->arrive(appt);
        // An old arrival time, so that it can be seen below if starting the visit overwrites it
        // with the current time.
        f.db().update("cl_appointments", appt, {{"arrived_at", "2020-01-01 08:00:00"}});
        // Charged at the desk before the visit exists, with the appointment as the link. Starting
        // the visit has to find this invoice and put its own id on it.
        const QString inv = f.clinic->charge(p, {{{"name", "كشف"}, {"price", 100}}}, "cash",
                                             std::nullopt, "", appt);

        const QString visit = f.clinic->startVisit(p, appt);
        const Row v = f.row("cl_visits", visit);
        QCOMPARE(s(v, "status"), QString("open"));
        QCOMPARE(s(v, "appointment_id"), appt);
        QCOMPARE(s(v, "doctor_id"), QString("41"));
        QCOMPARE(s(f.row("cl_appointments", appt), "status"), QString("in_room"));
        QCOMPARE(s(f.row("cl_appointments", appt), "arrived_at"), QString("2020-01-01 08:00:00"));
        QCOMPARE(s(f.row("cl_invoices", inv), "visit_id"), visit);

        // Again for the same appointment: the same visit, nothing written.
        const qint64 revision = f.db().revision();
        const Row apptBefore = f.row("cl_appointments", appt);
        QCOMPARE(f.clinic->startVisit(p, appt), visit);
        QCOMPARE(f.db().revision(), revision);
        QCOMPARE(f.row("cl_appointments", appt), apptBefore);
        // Today's open visit also serves another appointment and a visit without one.
        QCOMPARE(f.clinic->startVisit(p, f.clinic->book(p, localAt(0, 13))), visit);
        QCOMPARE(f.clinic->startVisit(p), visit);
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM cl_visits"), 1.0);

        // A finished visit is not reused.
        f.clinic->finishVisit(visit);
        QCOMPARE(s(f.row("cl_visits", visit), "status"), QString("done"));
        QVERIFY(!s(f.row("cl_visits", visit), "finished_at").isEmpty());
        QCOMPARE(s(f.row("cl_appointments", appt), "status"), QString("done"));
        QCOMPARE(s(f.row("cl_patients", p), "last_visit_at"), s(v, "started_at"));
        // A second patient with no appointment shows that being finished is enough to stop the
        // reuse, even on the same day.
        const QString other = f.patient("ليلى");
        const QString first = f.clinic->startVisit(other);
        f.clinic->finishVisit(first);
        QVERIFY(f.clinic->startVisit(other) != first);
    }

    void prescribeKeepsOnePrescriptionPerVisit() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        const Row visit = f.row("cl_visits", f.clinic->startVisit(p));
        // A blank name does not count as a medicine. With no medicine and no earlier prescription
        // nothing is created, and the note "x" is not stored either.
        f.clinic->prescribe(visit, {{{"name", "  "}}}, "x");
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM cl_prescriptions"), 0.0);
        // The empty line in the middle is dropped before the lines are numbered, so the two that
        // stay are 0 and 1 without a gap.
        f.clinic->prescribe(
            visit,
            {{{"name", "Amoxicillin"}, {"dose", "500"}}, {{"name", ""}}, {{"name", "Paracetamol"}}},
            "بعد الطعام");
        const Row rx = *f.db().one("SELECT * FROM cl_prescriptions");
        QCOMPARE(n(rx, "number"), 1.0);
        QCOMPARE(s(rx, "issued_on"), util::today());
        QCOMPARE(s(rx, "doctor_id"), QString("41"));
        // A lambda, so the lines can be read again from the database after each change.
        const auto lines = [&] {
            QStringList out;
            for (const auto& l :
                 f.db().q("SELECT name, sort FROM cl_prescription_lines ORDER BY sort"))
                out << s(l, "name") + ":" + s(l, "sort");
            return out;
        };
        QCOMPARE(lines(), (QStringList{"Amoxicillin:0", "Paracetamol:1"}));
        // Prescribing again replaces the lines of the same prescription; they are not added to the
        // old ones, and the count stays at 1.
        f.clinic->prescribe(visit, {{{"name", "Ibuprofen"}}}, "جديد");
        QCOMPARE(lines(), QStringList{"Ibuprofen:0"});
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM cl_prescriptions"), 1.0);
        // An empty list means something else once a prescription exists: its lines go, but the
        // prescription stays and takes the new note.
        f.clinic->prescribe(visit, {}, "بلا أدوية");
        QCOMPARE(lines(), QStringList{});
        QCOMPARE(s(*f.db().one("SELECT notes FROM cl_prescriptions"), "notes"),
                 QString("بلا أدوية"));
    }

    // What the visit screen stores from its typed texts, read back through saveVisit.
    void visitFields_data() {
        QTest::addColumn<Row>("typed");
        // Vitals are expected as texts in their JSON object, with Latin digits and without
        // surrounding blanks.
        QTest::addColumn<QJsonObject>("vitals");
        QTest::addColumn<QVariant>("followUp");
        QTest::newRow("Arabic-Indic and Persian digits stored Latin")
            << Row{{"bp_sys", "١٢٠"}, {"bp_dia", "۸۰"}, {"temp", " 37.5 "}, {"sugar", "١١٠"}}
            << QJsonObject{{"bp_sys", "120"}, {"bp_dia", "80"}, {"temp", "37.5"}, {"sugar", "110"}}
            << QVariant();
        // A field left blank gives no key at all, so a later reader does not meet empty values.
        QTest::newRow("empty and blank vitals absent")
            << Row{{"pulse", "  "}, {"spo2", ""}, {"weight", "70"}} << QJsonObject{{"weight", "70"}}
            << QVariant();
        QTest::newRow("no vitals") << Row{} << QJsonObject{} << QVariant();
        // Slashes and missing zeros are accepted when the year comes first, and the date is stored
        // in the padded form.
        QTest::newRow("follow-up typed 2025/1/5")
            << Row{{"follow_up_on", "2025/1/5"}} << QJsonObject{} << QVariant("2025-01-05");
        QTest::newRow("follow-up in Arabic-Indic digits")
            << Row{{"follow_up_on", " ٢٠٢٥-٠٣-٠٧ "}} << QJsonObject{} << QVariant("2025-03-07");
        // February has no 30th day. The text is not moved to 2 March and not refused either: the
        // visit is saved without a follow-up date.
        QTest::newRow("follow-up that is no date is none")
            << Row{{"follow_up_on", "2025-02-30"}} << QJsonObject{} << QVariant();
        // Read with the day first this could be 5 January or 1 May, so it is not taken as a date.
        QTest::newRow("follow-up day first is none")
            << Row{{"follow_up_on", "5/1/2025"}} << QJsonObject{} << QVariant();
    }
    void visitFields() {
        QFETCH(Row, typed);
        QFETCH(QJsonObject, vitals);
        QFETCH(QVariant, followUp);
        ClinicFixture f;
        const QString visit = f.clinic->startVisit(f.patient("أحمد"));
        // A follow-up date is stored beforehand, so the rows that expect none prove that saving
        // clears the old date and does not merely skip the field.
        f.clinic->saveVisit(visit, {{"follow_up_on", "2024-12-01"}});
        typed.insert("complaint", "  صداع \n");
        f.clinic->saveVisit(visit, Clinic::visitFields(typed));
        const Row v = f.row("cl_visits", visit);
        QCOMPARE(s(v, "complaint"), QString("صداع"));
        QCOMPARE(QJsonDocument::fromJson(s(v, "vitals").toUtf8()).object(), vitals);
        // The stored text is read in two ways, as plain JSON and through the clinic's own reader,
        // which must agree.
        QCOMPARE(Clinic::vitals(v.value("vitals")), vitals);
        QCOMPARE(v.value("follow_up_on").isNull(), followUp.isNull());
        if (!followUp.isNull()) QCOMPARE(s(v, "follow_up_on"), followUp.toString());
    }

    void charge_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<Rows>("lines");
        QTest::addColumn<double>("discount");
        // An invalid QVariant stands for a blank field, which differs from a typed 0: the blank
        // means paid in full, while 0 leaves the whole total owed.
        QTest::addColumn<QVariant>("paid");
        QTest::addColumn<QList<double>>("expected"); // subtotal, discount, total, paid, balance
        const Rows twoLines{{{"name", "حشوة"}, {"qty", 2}, {"price", 1500}},
                            {{"name", "تنظيف"}, {"qty", 1}, {"price", 500}}};
        // The lines come to 2 × 1500 + 500 = 3500. A discount of 5000 is cut to that, so the total
        // is 0 and not negative.
        QTest::newRow("discount above the lines")
            << "SYP" << twoLines << 5000.0 << QVariant() << QList<double>{3500, 3500, 0, 0, 0};
        // 3 × 333.4 is 1000.2. In SYP it is rounded to a whole 1000, and in USD the row below
        // keeps the fraction.
        QTest::newRow("3 x 333.4 in SYP")
            << "SYP" << Rows{{{"name", "x"}, {"qty", 3}, {"price", 333.4}}} << 0.0 << QVariant()
            << QList<double>{1000, 0, 1000, 1000, 0};
        QTest::newRow("3 x 333.4 in USD")
            << "USD" << Rows{{{"name", "x"}, {"qty", 3}, {"price", 333.4}}} << 0.0 << QVariant()
            << QList<double>{1000.2, 0, 1000.2, 1000.2, 0};
        QTest::newRow("blank paid is paid in full")
            << "SYP" << twoLines << 500.0 << QVariant() << QList<double>{3500, 500, 3000, 3000, 0};
        QTest::newRow("0 paid raises the balance by the total")
            << "SYP" << twoLines << 0.0 << QVariant(0.0) << QList<double>{3500, 0, 3500, 0, 3500};
        // Money above the total is not kept as credit here: the paid amount is cut to 3500 and the
        // balance stays 0. A separate payment can take the balance below zero.
        QTest::newRow("paid above the total is the total")
            << "SYP" << twoLines << 0.0 << QVariant(9000.0)
            << QList<double>{3500, 0, 3500, 3500, 0};
        // The price is a text and the quantity is missing, giving 1 × 700; with 200 paid, 500 is
        // left on the balance. The 5 of the nameless line is not charged.
        QTest::newRow("no quantity is one, blank names dropped")
            << "SYP" << Rows{{{"name", " كشف "}, {"price", "700"}}, {{"name", ""}, {"price", 5}}}
            << 0.0 << QVariant(200.0) << QList<double>{700, 0, 700, 200, 500};
    }
    void charge() {
        QFETCH(QString, currency);
        QFETCH(Rows, lines);
        QFETCH(double, discount);
        QFETCH(QVariant, paid);
        QFETCH(QList<double>, expected);
        ClinicFixture f("owner", currency);
        const QString p = f.patient("أحمد");
        // Keeps the difference between blank and zero on the way to charge(), where no value means
        // paid in full.
        const std::optional<double> given =
            paid.isValid() ? std::optional<double>(paid.toDouble()) : std::nullopt;
        const QString id = f.clinic->charge(p, lines, "card", given, "", "", discount);
        const Row inv = f.row("cl_invoices", id);
        QCOMPARE((QList<double>{n(inv, "subtotal"), n(inv, "discount"), n(inv, "total"),
                                n(inv, "paid"), n(f.row("cl_patients", p), "balance")}),
                 expected);
        QCOMPARE(s(inv, "currency"), currency);
        QCOMPARE(s(inv, "method"), QString("card"));
        double sum = 0;
        // Adds up the stored lines, which must give the subtotal exactly; rounding them
        // differently from the invoice would show here.
        for (const auto& l :
             f.db().q("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?", {id})) {
            QVERIFY(util::i(l.value("qty")) >= 1);
            QVERIFY(!s(l, "name").startsWith(' '));
            sum += n(l, "total");
        }
        QCOMPARE(sum, expected[0]);
    }

    void refusedMoneyOperationsCarryTheirMessage() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        // Runs the operation and gives back the text of its refusal. If nothing is thrown the
        // result is empty, which matches none of the expected messages.
        const auto message = [](auto&& op) {
            try {
                op();
            } catch (const ClinicError& e) {
                return e.message();
            }
            return QString();
        };
        QCOMPARE(message([&] {
                     // The one line has a blank name and is dropped, which leaves an invoice
                     // without lines.
                     f.clinic->charge(p, {{{"name", " "}}}, "cash", std::nullopt);
                 }),
                 QString("أضف خدمة واحدة على الأقل."));
        QCOMPARE(message([&] { f.clinic->payment(p, 0, "cash"); }), QString("اكتب المبلغ."));
        // Both refusals must come before the first write, so the two tables together are still
        // empty.
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM cl_invoices") +
                     f.db().scalar("SELECT COUNT(*) FROM cl_payments"),
                 0.0);
    }

    void balanceIsOwedMinusPaidApartAndLeavesTheRowClean() {
        ClinicFixture f;
        const QString p = f.patient("أحمد");
        // Sets the row clean with an old time, so that either mark being touched by the money
        // operations can be seen.
        f.db().exec("UPDATE cl_patients SET _dirty = 0, updated_at = '2020-01-01 00:00:00'");
        // 10000 charged with 4000 paid puts 6000 on the balance, and the payment of 1000 brings it
        // to 5000.
        f.clinic->charge(p, {{{"name", "زرعة"}, {"price", 10000}}}, "cash", 4000.0);
        QCOMPARE(n(f.row("cl_patients", p), "balance"), 6000.0);
        const QString pay = f.clinic->payment(p, 1000, "cash", "دفعة");
        const Row patient = f.row("cl_patients", p);
        QCOMPARE(n(patient, "balance"), 5000.0);
        // The balance follows from the invoices and payments. Changing it does not mark the
        // patient as edited, and updated_at stays where it was.
        QCOMPARE(n(patient, "_dirty"), 0.0);
        QCOMPARE(s(patient, "updated_at"), QString("2020-01-01 00:00:00"));
        const Row payment = f.row("cl_payments", pay);
        QCOMPARE(s(payment, "paid_on"), util::today());
        QCOMPARE(s(payment, "currency"), QString("SYP"));
        // A larger payment turns the balance into credit.
        f.clinic->payment(p, 7000, "cash");
        QCOMPARE(n(f.row("cl_patients", p), "balance"), -2000.0);
    }

    void vitalsLine_data() {
        QTest::addColumn<QVariant>("vitals");
        QTest::addColumn<QString>("line");
        QTest::newRow("pressure and pulse")
            << QVariant(R"({"bp_sys":120,"bp_dia":80,"pulse":72})") << "الضغط 120/80 · النبض 72";
        // Pressure is written as a pair, so one half without the other is left out and the rest of
        // the line goes on.
        QTest::newRow("only systolic gives no pressure")
            << QVariant(QVariantMap{{"bp_sys", "120"}, {"temp", "37.5"}}) << "الحرارة 37.5";
        // The order is fixed by the line and not by the map. The pulse is an empty text and is
        // skipped together with its label; numbers and numeric texts are both accepted.
        QTest::newRow("all, in order")
            << QVariant(QVariantMap{{"sugar", 110},
                                    {"weight", "70"},
                                    {"spo2", 98},
                                    {"temp", 37},
                                    {"pulse", ""},
                                    {"bp_dia", 70},
                                    {"bp_sys", 110}})
            << "الضغط 110/70 · الحرارة 37 · SpO₂ 98 · الوزن 70 · السكر 110";
        QTest::newRow("empty text") << QVariant("") << "";
        // Text that cannot be read as a JSON object, such as broken JSON or a list, gives an empty
        // line and no exception.
        QTest::newRow("not JSON") << QVariant("{oops") << "";
        QTest::newRow("a JSON list") << QVariant("[1,2]") << "";
    }
    void vitalsLine() {
        QFETCH(QVariant, vitals);
        QFETCH(QString, line);
        QCOMPARE(Clinic::vitalsLine(vitals), line);
    }

    void age_data() {
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("age"); // -1: none
        // The birthday itself counts: 35 on 14 June and 36 on the 15th. Subtracting the years
        // alone would say 36 on both days.
        QTest::newRow("the day before the birthday") << "1990-06-15" << QDate(2026, 6, 14) << 35;
        QTest::newRow("on the birthday") << "1990-06-15" << QDate(2026, 6, 15) << 36;
        QTest::newRow("earlier month") << "1990-06-15" << QDate(2026, 5, 30) << 35;
        // Only the date at the front counts, and the time after it is ignored.
        QTest::newRow("instant text") << "1990-06-15T10:00:00Z" << QDate(2026, 7, 1) << 36;
        // Stored dates are expected with two-digit months. The looser forms people type are dealt
        // with before storing, not here.
        QTest::newRow("no leading zeros") << "1990-6-15" << QDate(2026, 7, 1) << -1;
        QTest::newRow("empty") << "" << QDate(2026, 7, 1) << -1;
    }
    void age() {
        QFETCH(QString, birth);
        QFETCH(QDate, today);
        QFETCH(int, age);
        QCOMPARE(Clinic::age(birth, today).value_or(-1), age);
    }
    void ageTodayUsesTheCurrentDate() {
        const QDate now = QDate::currentDate();
        const QDate born = now.addDays(1).addYears(-30);
        QCOMPARE(Clinic::age(born.toString("yyyy-MM-dd")).value_or(-1), 29);
    }

    void settings_data() {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // Without settings a slot is 15 minutes and the day runs from 600 to 1080, in minutes
        // since midnight: 10:00 to 18:00.
        QTest::newRow("none") << QJsonObject{} << 15 << 600 << 1080;
        // 8:30 is 8 × 60 + 30 = 510 and 14:00 is 840. The hour may have one digit and the slot may
        // be given as text.
        QTest::newRow("set") << QJsonObject{{"slot_minutes", "20"},
                                            {"day_starts", "8:30"},
                                            {"day_ends", "14:00"}}
                             << 20 << 510 << 840;
        // A slot of 3 goes back to the default 15; it is not raised to 5. An end at 9:00 before a
        // start at 16:00 is replaced by 1440, the end of the day, so the day does not have a
        // negative length.
        QTest::newRow("slot below 5, end before start")
            << QJsonObject{{"slot_minutes", 3}, {"day_starts", "16:00"}, {"day_ends", "09:00"}}
            << 15 << 960 << 1440;
        // A bare "7" is no time of day, so both ends fall back to their defaults.
        QTest::newRow("unreadable times")
            << QJsonObject{{"day_starts", "noon"}, {"day_ends", "7"}} << 15 << 600 << 1080;
    }
    void settings() {
        QFETCH(QJsonObject, settings);
        QFETCH(int, slot);
        QFETCH(int, start);
        QFETCH(int, end);
        ClinicFixture f("owner", "SYP", settings);
        QCOMPARE(f.clinic->slotMinutes(), slot);
        QCOMPARE(f.clinic->hours(), qMakePair(start, end));
    }

    void patientValues_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("stored"); // the stored birth_date, or the refusal
        const QString badDate = "اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات.";
        // An age becomes 1 January of the year it points to: 2026 - 34 = 1992.
        QTest::newRow("age") << "أحمد"
                             << "34"
                             << "1992-01-01";
        QTest::newRow("age in Arabic-Indic digits") << "أحمد"
                                                    << " ٣٤ "
                                                    << "1992-01-01";
        QTest::newRow("slashes") << "أحمد"
                                 << "1990/05/14"
                                 << "1990-05-14";
        // A value that already has a time part is kept as it is and not cut to the date.
        QTest::newRow("date and time") << "أحمد"
                                       << "1990-05-14T08:00:00"
                                       << "1990-05-14T08:00:00";
        QTest::newRow("empty") << "أحمد"
                               << "  "
                               << "";
        // Four digits are neither an age nor a full date, so the message asks for one of the two
        // and no year is guessed.
        QTest::newRow("four digits") << "أحمد"
                                     << "1234" << badDate;
        QTest::newRow("words") << "أحمد"
                               << "أمس" << badDate;
        QTest::newRow("no name") << "   "
                                 << "34"
                                 << "اكتب اسم المريض.";
        const QString tooOld = "العمر أكبر من 130 سنة.";
        QTest::newRow("age above 130") << "أحمد"
                                       << "999" << tooOld;
        // Turns 131 on the day used as today, so the limit holds for typed dates as well as for
        // typed ages.
        QTest::newRow("born more than 130 years ago") << "أحمد"
                                                      << "1895-03-01" << tooOld;
        QTest::newRow("born tomorrow") << "أحمد"
                                       << "2026-03-02"
                                       << "تاريخ الميلاد في المستقبل.";
        // The NUL is added as a separate character, since one inside a plain literal would end the
        // text there.
        QTest::newRow("NUL in the name") << QString("أحمد") + QChar(u'\0') << "34"
                                         << "في الاسم رموز تحكّم غير مقبولة.";
        QTest::newRow("line break in the name") << "أحمد\nعلي"
                                                << "34"
                                                << "في الاسم رموز تحكّم غير مقبولة.";
    }
    void patientValues() {
        QFETCH(QString, name);
        QFETCH(QString, birth);
        QFETCH(QString, stored);
        // One column serves both outcomes. If a row that should be refused is accepted, its birth
        // date is compared with the message and fails; if a good row is refused, the message is
        // compared with the date.
        try {
            const Row v = Clinic::patientValues(
                {{"name", name}, {"birth_date", birth}, {"phone", " ٠٩٣٣ "}, {"gender", "f"}},
                QDate(2026, 3, 1));
            QCOMPARE(util::s(v.value("birth_date")), stored);
            QCOMPARE(util::s(v.value("phone")), QString("0933"));
            // Four fields go in and nine come out, so fields that were not given are present in
            // the result too.
            QCOMPARE(v.size(), 9);
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), stored);
        }
    }

    // The phone takes what people write for one, digits made Latin, and refuses the rest.
    void phoneValues_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // the stored phone, or the refusal
        const QString refused =
            "اكتب الهاتف بالأرقام؛ يُقبل معها + والمسافات والشرطات والأقواس فقط.";
        QTest::newRow("Latin digits") << "0933123456"
                                      << "0933123456";
        QTest::newRow("Arabic-Indic digits") << "٠٩٣٣١٢٣٤٥٦"
                                             << "0933123456";
        QTest::newRow("Persian digits") << "۰۹۳۳۱۲۳۴۵۶"
                                        << "0933123456";
        QTest::newRow("international with blanks") << " +963 933 123 456 "
                                                   << "+963 933 123 456";
        QTest::newRow("dashes and parentheses") << "(011) 222-3344"
                                                << "(011) 222-3344";
        // The longer dash is accepted and stored as typed; just the digits are rewritten.
        QTest::newRow("a typographic dash") << "0933–123–456"
                                            << "0933–123–456";
        // The text starts and ends with invisible direction marks, which come along when a number
        // is copied from right-to-left text. They are removed rather than refused, since the user
        // could not see what to correct.
        QTest::newRow("direction marks copied along are dropped") << "‎0933 123 456‎"
                                                                  << "0933 123 456";
        QTest::newRow("empty is allowed") << "  "
                                          << "";
        QTest::newRow("letters after digits") << "12ab" << refused;
        QTest::newRow("Arabic letters") << "٠٩٣٣ أرضي" << refused;
        QTest::newRow("an extension written with x") << "222 3344 x12" << refused;
        QTest::newRow("a dot") << "0933.123.456" << refused;
        QTest::newRow("an e-mail") << "a@b.c" << refused;
        // The characters are all permitted ones, but a phone needs at least one digit.
        QTest::newRow("marks without a digit") << "(+) --" << refused;
    }
    void phoneValues() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        try {
            const Row v = Clinic::patientValues({{"name", "أحمد"}, {"phone", typed}});
            QCOMPARE(util::s(v.value("phone")), stored);
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), stored);
        }
    }

    // Only a regular, non-empty file of an accepted type whose content begins as that type's
    // files do; a refused file leaves no row and no copy.
    void attachmentRefusals_data() {
        QTest::addColumn<QString>("kind"); // file, link (to a valid PDF), fifo, folder, path
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        const QString type = "نوع الملف غير مقبول: أرفق صورة (jpg أو png أو webp) أو ملف pdf.";
        const QString notAFile = "هذا ليس ملفاً يمكن إرفاقه.";
        const QString mismatch = "محتوى الملف لا يطابق امتداده (%1).";
        // The link leads to a valid PDF and is refused all the same, so it is the link itself that
        // is examined and not what it points to.
        QTest::newRow("symbolic link")
            << "link"
            << "scan.pdf" << QByteArray() << "اختر الملف نفسه لا اختصاراً إليه.";
        QTest::newRow("pipe") << "fifo"
                              << "pipe.pdf" << QByteArray() << notAFile;
        // The folder's name ends in .pdf, so its extension cannot be the reason for the refusal.
        QTest::newRow("folder") << "folder"
                                << "folder.pdf" << QByteArray() << notAFile;
        // The message is about the type: the extension is judged before the size or the content.
        QTest::newRow("/proc file") << "path"
                                    << "/proc/self/environ" << QByteArray() << type;
        QTest::newRow("empty") << "file"
                               << "empty.pdf" << QByteArray() << "الملف فارغ.";
        // The content starts like a JPEG, but without an extension the type is not guessed from
        // it.
        QTest::newRow("no extension") << "file"
                                      << "scan" << QByteArray("\xFF\xD8\xFF\xE0") << type;
        QTest::newRow("text") << "file"
                              << "notes.txt" << QByteArray("hello") << type;
        QTest::newRow("PDF named png")
            << "file"
            << "fake.png" << QByteArray("%PDF-1.4\n") << mismatch.arg("png");
        QTest::newRow("text named pdf")
            << "file"
            << "letter.pdf" << QByteArray("hello") << mismatch.arg("pdf");
        // WebP and WAVE files both start with RIFF and differ from the ninth byte on, so checking
        // the first four is not enough. The length is passed because the bytes contain NULs.
        QTest::newRow("sound named webp")
            << "file"
            << "sound.webp" << QByteArray("RIFF\0\0\0\0WAVE", 12) << mismatch.arg("webp");
        // The extension is matched without regard to case, and the message shows it in lower case.
        // An image of another accepted type is still a mismatch.
        QTest::newRow("PNG named JPG")
            << "file"
            << "photo.JPG" << QByteArray("\x89PNG\r\n\x1A\n") << mismatch.arg("jpg");
    }
    void attachmentRefusals() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        ClinicFixture f;
        const QString patient = f.patient("سامر");
        const QDir in(f.dir.path());
        QString path = in.filePath(name);
        if (kind == "file" || kind == "link") {
            // The file object goes out of scope with this block, which closes it and writes its
            // content out before the attachment is tried.
            QFile file(kind == "file" ? path : in.filePath("real.pdf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind == "file" ? content : QByteArray("%PDF-1.4\n"));
        }
        if (kind == "link") QVERIFY(QFile::link(in.filePath("real.pdf"), path));
        // Nobody writes to this pipe, so an ordinary open for reading would wait forever. The
        // refusal has to come from the kind of file, before its content is read.
        if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "folder") QVERIFY(in.mkdir(name));
        if (kind == "path") path = name;
        try {
            (void)f.clinic->addAttachment(patient, path);
            // Reached if the file was accepted; leaves the test at once, before the checks below.
            QFAIL("the file was attached");
        } catch (const ClinicError& e) {
            QCOMPARE(e.message(), error);
        }
        QCOMPARE(f.db().scalar("SELECT COUNT(*) FROM cl_attachments"), 0.0);
        // Checks the folder as well as the table, since a copy made before the refusal would stay
        // behind without a row.
        QVERIFY(QDir(f.clinic->attachmentFolder()).isEmpty());
    }

    void serviceEditorRules() {
        ClinicFixture f;
        QVERIFY_THROWS_EXCEPTION(ClinicError, f.clinic->saveService({{"name", " "}}));
        // An unreadable price becomes 0, whereas a blank length is stored as null, meaning that
        // none was given. Kind, order and the active flag are not given and take their defaults.
        const QString id =
            f.clinic->saveService({{"name", " حشوة "}, {"price", "abc"}, {"minutes", ""}});
        const Row r = f.row("cl_services", id);
        QCOMPARE(util::s(r.value("name")), QString("حشوة"));
        QCOMPARE(util::n(r.value("price")), 0.0);
        QVERIFY(r.value("minutes").isNull());
        QCOMPARE(util::s(r.value("kind")), QString("consultation"));
        QCOMPARE(util::i(r.value("sort")), 0);
        QVERIFY(util::b(r.value("is_active")));
    }

    void methodLabels() {
        ClinicFixture f;
        QCOMPARE(f.clinic->methodLabel("cash"), QString("نقداً"));
        QCOMPARE(f.clinic->methodLabel("bank"), QString("تحويل بنكي"));
        // A method without a label is shown by its code, so an old invoice with an unfamiliar
        // method still prints something.
        QCOMPARE(f.clinic->methodLabel("crypto"), QString("crypto"));
        // The account's own labels win over the built-in ones and can add new methods. They take
        // effect on the clinic that already exists, so labels are looked up at each call.
        DeskProbe::account(*f.desk,
                           {{"payment_methods", QJsonObject{{"cash", "كاش"}, {"crypto", "عملة"}}}});
        QCOMPARE(f.clinic->methodLabel("cash"), QString("كاش"));
        QCOMPARE(f.clinic->methodLabel("crypto"), QString("عملة"));
    }
};

// Creates a core application without a graphical one, so these tests run where there is no
// display.
QTEST_GUILESS_MAIN(TestRepo)
#include "tst_repo.moc"
