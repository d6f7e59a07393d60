// A day of offline work on three workstations of one clinic meeting at the real server:
// walk-ins given the same queue numbers, medical reports given the same number, a
// cancellation against a reschedule, an older edit against a newer one and two visits for
// one appointment. Every workstation ends with the same rows, unique numbers, the newer
// edits kept and each conflict in the sync log of the workstation that pushed second.
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "desk/core/db/local_db.h"
#include "e2e.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTest>

using namespace e2e;

namespace {

const QString kPassword = QStringLiteral("clinic-pass-3");

QString field(Station& s, const QString& table, const QString& id, const QString& column) {
    const auto row = s->db().find(table, id);
    return row ? util::s(row->value(column)) : QString();
}

// The log entries of a type naming a row.
QList<QJsonObject> logged(Station& s, const QString& type, const QString& id) {
    QList<QJsonObject> out;
    for (const QJsonObject& e : s->syncLog())
        if (e.value("type").toString() == type && e.value("id").toString() == id) out << e;
    return out;
}

// (id, number) of every row of the query, in id order: what must be alike everywhere.
QList<QPair<QString, qint64>> numbers(Station& s, const QString& sql) {
    QList<QPair<QString, qint64>> out;
    for (const Row& r : s->db().q(sql))
        out.append({util::s(r.value("id")), util::i(r.value("n"))});
    return out;
}

} // namespace

class TestOfflineWork final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        m_server.demo(kPassword);
        m_server.start();
    }
    void init() { testsupport::failOnWarnings(); }

    void threeWorkstationsMeetAfterADayApart() {
        Station a, b, c; // the owner's and the doctor's consulting rooms, the front desk
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        linkAndSync(c, m_server.url(), kReception, kPassword, kSlug);
        Clinic ca(*a.desk), cb(*b.desk), cc(*c.desk);

        // The morning, online: patients and the day's bookings reach every workstation.
        QStringList patients;
        for (int k = 0; k < 6; ++k)
            patients << ca.savePatient({{"name", QStringLiteral("مريض %1").arg(k)}});
        const QDateTime tomorrow = QDateTime(QDate::currentDate().addDays(1), QTime(10, 0));
        const QString moved = ca.book(patients[0], tomorrow);
        const QString late = ca.book(patients[1], QDateTime::currentDateTime());
        const QString waiting = ca.walkIn(patients[2]);
        await(a->syncNow());
        for (Station* s : {&b, &c})
            await((*s)->syncNow());
        QCOMPARE(field(c, "cl_appointments", waiting, "queue_no"), QStringLiteral("1"));

        // Apart. The front desk cancels the booking a doctor moves to noon; the owner's room
        // marks a patient missing and, two seconds later, the doctor's room sees him arrive;
        // both doctors take the waiting patient in; walk-ins come to every desk; both doctors
        // write a medical report.
        cc.setStatus(moved, "cancelled");
        QVERIFY(!cb.reschedule(moved, tomorrow.addSecs(2 * 3600), 15).error);
        ca.setStatus(late, "no_show");
        QTest::qWait(2100);
        cb.arrive(late);
        const QString visitA = ca.startVisit(patients[2], waiting);
        QTest::qWait(1100);
        const QString visitB = cb.startVisit(patients[2], waiting);
        QVERIFY(visitA != visitB);
        QStringList walkIns;
        for (int k = 3; k < 6; ++k)
            walkIns << ca.walkIn(patients[k]) << cc.walkIn(patients[k]);
        walkIns << cb.walkIn(patients[3]);
        const QString reportA = ReportWork::saveReport(ca, {{"patient_id", patients[2]},
                                                            {"kind", "report"},
                                                            {"seen_on", "2027-01-04"},
                                                            {"body", "راحة"}});
        const QString reportB = ReportWork::saveReport(cb, {{"patient_id", patients[3]},
                                                            {"kind", "report"},
                                                            {"seen_on", "2027-01-04"},
                                                            {"body", "متابعة"}});
        QCOMPARE(field(a, "cl_medical_reports", reportA, "number"),
                 field(b, "cl_medical_reports", reportB, "number"));

        // Together again: the doctor's room first, then the owner's, then the front desk,
        // and once more each so that all hold what the others sent.
        for (int round = 0; round < 2; ++round)
            for (Station* s : {&b, &a, &c}) {
                await((*s)->syncNow());
                QCOMPARE((*s)->syncState(), SyncState::idle);
            }

        const QString queueSql = QStringLiteral(
            "SELECT id, queue_no n FROM cl_appointments WHERE queue_no IS NOT NULL ORDER BY id");
        const QString reportSql =
            QStringLiteral("SELECT id, number n FROM cl_medical_reports ORDER BY id");
        for (Station* s : {&a, &b, &c}) {
            QCOMPARE((*s)->pending(), 0);
            // The same numbers everywhere, and none twice.
            QCOMPARE(numbers(*s, queueSql), numbers(a, queueSql));
            QCOMPARE(numbers(*s, reportSql), numbers(a, reportSql));
            QCOMPARE(count(*s, "SELECT COUNT(*) FROM (SELECT queue_no FROM cl_appointments WHERE "
                               "queue_no IS NOT NULL GROUP BY date(starts_at, 'localtime'), "
                               "queue_no HAVING COUNT(*) > 1)"),
                     0);
            QCOMPARE(count(*s, "SELECT COUNT(DISTINCT number) FROM cl_medical_reports"), 2);
            for (const QString& id : walkIns)
                QVERIFY(!field(*s, "cl_appointments", id, "queue_no").isEmpty());
            // The cancellation stands at the time the doctor moved it to.
            QCOMPARE(field(*s, "cl_appointments", moved, "status"), QStringLiteral("cancelled"));
            QCOMPARE(field(*s, "cl_appointments", moved, "starts_at"),
                     Clinic::_utc(tomorrow.addSecs(2 * 3600)));
            // The newer edit (the arrival) beat the older one pushed after it.
            QCOMPARE(field(*s, "cl_appointments", late, "status"), QStringLiteral("arrived"));
            QVERIFY(!field(*s, "cl_appointments", late, "queue_no").isEmpty());
            // Both visits are kept, and every doctor now opens the first one.
            QCOMPARE(
                count(*s, "SELECT COUNT(*) FROM cl_visits WHERE appointment_id = ?", {waiting}), 2);
        }
        QCOMPARE(ca.startVisit(patients[2], waiting), visitA);
        QCOMPARE(cb.startVisit(patients[2], waiting), visitA);

        // Each conflict is in the log of the workstation that pushed second, in words.
        const QList<QJsonObject> older = logged(a, "conflict", late);
        QCOMPARE(older.size(), 1);
        QVERIFY2(older[0].value("text").toString().startsWith(
                     QStringLiteral("موعد للمريض \u2068مريض 1\u2069 عُدّل على جهاز آخر بعد "
                                    "تعديله هنا")),
                 qPrintable(older[0].value("text").toString()));
        const QList<QJsonObject> cancelled = logged(c, "conflict", moved);
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(cancelled[0].value("text").toString().contains(QStringLiteral("جُمع التعديلان")));
        const QList<QJsonObject> second = logged(a, "conflict", visitA);
        QCOMPARE(second.size(), 1);
        QVERIFY(second[0].value("text").toString().startsWith(
            QStringLiteral("بدأت زيارة أخرى للموعد نفسه على جهاز آخر")));
        QCOMPARE(logged(b, "conflict", late).size(), 0);
        QCOMPARE(logged(a, "renumbered", reportA).size(), 1);
        int renumberedQueues = 0;
        for (const QString& id : walkIns)
            for (Station* s : {&a, &b, &c})
                renumberedQueues += int(logged(*s, "renumbered", id).size());
        // The doctor's walk-in and his arrival took 2 and 3; the owner's three walk-ins and
        // the front desk's three all had numbers given elsewhere first.
        QCOMPARE(renumberedQueues, 6);
    }
};

QTEST_GUILESS_MAIN(TestOfflineWork)
#include "tst_offline_work.moc"
