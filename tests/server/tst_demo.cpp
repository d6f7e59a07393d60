// The demo's living clinic: seeded once in both workspaces, it reaches a workstation by the
// ordinary pull, with unique file numbers, today's queue, every status and money owed; a
// later start adds nothing while today already has appointments.
#include "server_fixture.h"
#include "test_support.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <algorithm>

namespace {

// Stored times are UTC text with no zone mark, so the day has to be worked out in local time. On a
// machine three hours ahead of UTC, "2027-01-04 22:30:00" becomes 01:30 on 2027-01-05 and that
// later day is returned.
QDate localDayOf(const QJsonValue& utcText) {
    QDateTime t = QDateTime::fromString(utcText.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Parsing reads the text as local time. This call keeps the clock digits and only relabels
    // them as UTC; without it toLocalTime() would shift nothing and late evening appointments
    // would land on the wrong day.
    t.setTimeZone(QTimeZone::utc());
    return t.toLocalTime().date();
}

} // namespace

// Each test function, and each data row, starts its own seeded server, so no state passes between
// them and they may run in any order.
class TestDemo final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void clinicArrivesByPullInBothWorkspaces_data() {
        QTest::addColumn<QString>("slug");
        QTest::newRow("dental") << QStringLiteral("shifa-dental");
        QTest::newRow("family") << QStringLiteral("shifa-family");
    }
    void clinicArrivesByPullInBothWorkspaces() {
        QFETCH(QString, slug);
        // The fixture is built anew for each slug, so the second demo start further down touches
        // this row's data only.
        ServerFixture s({}, ServerFixture::Clinic::seeded);
        QVERIFY(s.ok());
        const QString token = s.pair(QStringLiteral("owner@shifa.example"), slug);
        QVERIFY(!token.isEmpty());
        // The whole answer is kept, not just its rows: invoice lines come under "children", and
        // "cursor" is needed for the second pull at the end.
        const QJsonObject all = s.pullAll(token);
        const QJsonObject rows = all.value("rows").toObject();

        const QJsonArray patients = rows.value("cl_patients").toArray();
        QVERIFY2(patients.size() >= 200, qPrintable(QString::number(patients.size())));
        // Uniqueness is checked by size: a repeated number collapses in the set, so 200 patients
        // with one shared number would give 199. A missing number reads as 0, so two patients
        // without one collide as well.
        QSet<qint64> fileNos;
        bool owes = false;
        for (const QJsonValue& p : patients) {
            fileNos.insert(p.toObject().value("file_no").toVariant().toLongLong());
            QVERIFY(!p.toObject().value("name").toString().isEmpty());
            owes = owes || p.toObject().value("balance").toDouble() > 0;
        }
        QCOMPARE(fileNos.size(), patients.size());
        QVERIFY2(owes, "some patient owes money");
        QVERIFY(rows.value("cl_services").toArray().size() >= 8);

        QSet<QString> statuses;
        QSet<QString> todays;
        for (const QJsonValue& a : rows.value("cl_appointments").toArray()) {
            const QJsonObject o = a.toObject();
            statuses.insert(o.value("status").toString());
            if (localDayOf(o.value("starts_at")) == QDate::currentDate())
                todays.insert(o.value("status").toString());
        }
        // Comparing whole sets fails both on a status the seed left out and on one that is not in
        // this list.
        QCOMPARE(statuses,
                 (QSet<QString>{"booked", "arrived", "in_room", "done", "no_show", "cancelled"}));
        QVERIFY(todays.contains("in_room"));
        QVERIFY(todays.contains("arrived"));
        QVERIFY(rows.value("cl_visits").toArray().size() > 20);
        QVERIFY(rows.value("cl_invoices").toArray().size() > 20);
        // Lines are compared with invoices in total: 25 invoices need at least 25 lines between
        // them.
        QVERIFY(all.value("children").toObject().value("cl_invoice_lines").toArray().size() >=
                rows.value("cl_invoices").toArray().size());
        QVERIFY(!rows.value("cl_payments").toArray().isEmpty());

        // A patient's last visit is when the latest finished visit started, as finishing a
        // visit records it; patients never seen have none.
        QHash<QString, QString> lastSeen;
        for (const QJsonValue& v : rows.value("cl_visits").toArray()) {
            const QJsonObject o = v.toObject();
            if (o.value("status").toString() != QLatin1String("done")) continue;
            // A patient's first finished visit creates an empty entry here, and empty text sorts
            // before any time. Comparing as text gives the latest visit because year-first,
            // fixed-width times sort in time order.
            QString& last = lastSeen[o.value("patient_id").toString()];
            last = std::max(last, o.value("started_at").toString());
        }
        QVERIFY(!lastSeen.isEmpty());
        // value() gives empty text for a patient with no finished visit, so such a patient must
        // have an empty or null last_visit_at.
        for (const QJsonValue& p : patients)
            QCOMPARE(p.toObject().value("last_visit_at").toString(),
                     lastSeen.value(p.toObject().value("id").toString()));

        // Starting the demo again keeps what is there.
        int exitCode = -1;
        // The second start works on the same data directory. The exit code begins at -1 so that a
        // run which never sets it cannot pass for success.
        ServerFixture::run({"demo", "--data", s.dataDir()}, &exitCode);
        QCOMPARE(exitCode, 0);
        // Pulling on from the first pull's cursor leaves out what was already received, so
        // appointments added by the second start would show up here.
        const QJsonObject again = s.pullAll(token, all.value("cursor").toString());
        QVERIFY(again.value("rows").toObject().value("cl_appointments").toArray().isEmpty());
    }

    // The dental clinic's care records: each charted patient has an initial exam and a
    // re-evaluation with shallower pockets and less bleeding, pregnancies stand at different
    // weeks with one ended, and infants have vaccination records; the family clinic, without
    // those modules, has none.
    void careRecordsInTheDentalClinic() {
        ServerFixture s({}, ServerFixture::Clinic::seeded);
        QVERIFY(s.ok());
        const QJsonObject rows =
            s.pullAll(s.pair(QStringLiteral("owner@shifa.example"), "shifa-dental"))
                .value("rows")
                .toObject();
        // Keyed by patient, then by kind of exam. The summary is JSON held as text inside the row,
        // hence the second parse.
        QHash<QString, QHash<QString, QJsonObject>> exams;
        for (const QJsonValue& v : rows.value("cl_perio_charts").toArray()) {
            const QJsonObject c = v.toObject();
            exams[c.value("patient_id").toString()][c.value("kind").toString()] =
                QJsonDocument::fromJson(c.value("summary").toString().toUtf8()).object();
        }
        QVERIFY(exams.size() >= 5);
        for (const auto& pair : std::as_const(exams)) {
            // Both kinds must be present before the figures are compared: a missing re-evaluation
            // would read as 0, and 0 is below any real initial depth.
            QVERIFY(pair.contains("initial") && pair.contains("reevaluation"));
            QVERIFY(pair["reevaluation"].value("pd").toDouble() <
                    pair["initial"].value("pd").toDouble());
            QVERIFY(pair["reevaluation"].value("bop").toDouble() <
                    pair["initial"].value("bop").toDouble());
        }
        // A set, so that four pregnancies due on the same day count once; the check below asks for
        // different dates, not just several rows.
        QSet<QString> edds;
        int ended = 0;
        for (const QJsonValue& v : rows.value("cl_pregnancies").toArray()) {
            if (v.toObject().value("status").toString() == QLatin1String("ended"))
                ++ended;
            else
                edds.insert(v.toObject().value("edd").toString());
        }
        QCOMPARE(ended, 1);
        QVERIFY(edds.size() >= 4);
        QSet<QString> vaccinated;
        for (const QJsonValue& v : rows.value("cl_vaccinations").toArray())
            vaccinated.insert(v.toObject().value("patient_id").toString());
        int infants = 0;
        for (const QJsonValue& p : rows.value("cl_patients").toArray()) {
            const QDate birth =
                QDate::fromString(p.toObject().value("birth_date").toString(), Qt::ISODate);
            // A child born 364 days ago still counts and one born 365 days ago does not. Several
            // vaccinations of one infant count once, since the loop goes over patients.
            if (birth.daysTo(QDate::currentDate()) < 365 &&
                vaccinated.contains(p.toObject().value("id").toString()))
                ++infants;
        }
        QVERIFY(infants >= 3);

        const QJsonObject family =
            s.pullAll(s.pair(QStringLiteral("doctor@shifa.example"), "shifa-family"))
                .value("rows")
                .toObject();
        QVERIFY(family.value("cl_perio_charts").toArray().isEmpty());
        QVERIFY(family.value("cl_vaccinations").toArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
