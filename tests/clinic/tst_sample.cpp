// The sample clinic that interface tests and screenshots stand on: every status on its day,
// two overlapping bookings, and balances owed, settled and in credit.
#include "clinic/testing/clinic_sample.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QSet>
#include <QTest>

class TestSample final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void coversEveryStatusAndBalance() {
        ClinicFixture f;
        const QDate day(2026, 3, 10);
        const ClinicSample s = seedClinicSample(*f.clinic, day);
        QCOMPARE(s.patients.size(), 50);
        const Rows rows = f.clinic->day(day);
        QCOMPARE(rows.size(), s.appointments.size());
        QSet<QString> statuses;
        for (const Row& r : rows)
            statuses << r.value("status").toString();
        QCOMPARE(statuses,
                 (QSet<QString>{"booked", "arrived", "in_room", "done", "no_show", "cancelled"}));
        QCOMPARE(f.clinic->day(day.addDays(1)).size(), 4);
        QCOMPARE(f.row("cl_patients", s.owing).value("balance").toDouble(), 95000.0);
        QCOMPARE(f.row("cl_patients", s.settled).value("balance").toDouble(), 0.0);
        QCOMPARE(f.row("cl_patients", s.inCredit).value("balance").toDouble(), -20000.0);
    }
};

QTEST_GUILESS_MAIN(TestSample)
#include "tst_sample.moc"
