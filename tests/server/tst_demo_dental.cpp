// The demo dental clinic's charts reach a workstation by the ordinary pull: fillings on
// faces, crowns, a bridge, implants, missing teeth, caries, braces on one jaw, children's
// primary teeth; plans proposed, accepted and done; done work billed (every link to an
// invoice that exists, with one line per item) and done work still waiting; and the patient
// in the room today has a rich chart. The family clinic has none.
#include "server_fixture.h"
#include "test_support.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTest>
#include <QTimeZone>

class TestDemoDental final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void chartsArriveByPull() {
        ServerFixture s({}, ServerFixture::Clinic::seeded);
        QVERIFY(s.ok());
        const QString token = s.pair(QStringLiteral("owner@shifa.example"), "shifa-dental");
        QVERIFY(!token.isEmpty());
        const QJsonObject all = s.pullAll(token);
        const QJsonObject rows = all.value("rows").toObject();
        const QJsonArray items = rows.value("cl_dental_items").toArray();
        QVERIFY2(items.size() > 200, qPrintable(QString::number(items.size())));

        QSet<QString> codes, planStatuses;
        QHash<QString, int> perPatient;
        bool faces = false, primary = false, jaw = false, waiting = false;
        QHash<QString, int> billedPerInvoice;
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            codes.insert(o.value("code").toString());
            faces = faces || !o.value("surfaces").toString().isEmpty();
            primary = primary || o.value("tooth").toInt() >= 51;
            jaw = jaw || !o.value("jaw").toString().isEmpty();
            const bool done = o.value("status").toString() == QLatin1String("done");
            const QString invoice = o.value("invoice_id").toString();
            if (done && invoice.isEmpty() && o.value("price").toDouble() > 0) waiting = true;
            if (!invoice.isEmpty()) ++billedPerInvoice[invoice];
            ++perPatient[o.value("patient_id").toString()];
        }
        for (const char* code : {"filling", "crown", "bridge", "implant", "missing", "caries",
                                 "sealant", "rct", "extraction", "pulpotomy"})
            QVERIFY2(codes.contains(code), code);
        QVERIFY(codes.contains("ortho") || codes.contains("ortho_ceramic"));
        QVERIFY(faces && primary && jaw && waiting);
        QVERIFY(!billedPerInvoice.isEmpty());

        for (const QJsonValue& p : rows.value("cl_treatment_plans").toArray())
            planStatuses.insert(p.toObject().value("status").toString());
        QCOMPARE(planStatuses, (QSet<QString>{"proposed", "accepted", "done"}));

        QHash<QString, int> lines;
        for (const QJsonValue& l :
             all.value("children").toObject().value("cl_invoice_lines").toArray())
            ++lines[l.toObject().value("invoice_id").toString()];
        QSet<QString> invoices;
        for (const QJsonValue& i : rows.value("cl_invoices").toArray())
            invoices.insert(i.toObject().value("id").toString());
        for (auto it = billedPerInvoice.cbegin(); it != billedPerInvoice.cend(); ++it) {
            QVERIFY(invoices.contains(it.key()));
            QCOMPARE(lines.value(it.key()), it.value());
        }

        // The patient in the room today: the first a dentist opens.
        QString inRoom;
        for (const QJsonValue& a : rows.value("cl_appointments").toArray()) {
            const QJsonObject o = a.toObject();
            QDateTime t = QDateTime::fromString(o.value("starts_at").toString(),
                                                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            t.setTimeZone(QTimeZone::utc());
            if (o.value("status").toString() == QLatin1String("in_room") &&
                t.toLocalTime().date() == QDate::currentDate())
                inRoom = o.value("patient_id").toString();
        }
        QVERIFY(!inRoom.isEmpty());
        // An adult gets the rich mouth; a child in the room a child's chart.
        int age = 30;
        for (const QJsonValue& p : rows.value("cl_patients").toArray())
            if (p.toObject().value("id").toString() == inRoom)
                age =
                    int(QDate::fromString(p.toObject().value("birth_date").toString(), Qt::ISODate)
                            .daysTo(QDate::currentDate()) /
                        365);
        const int least = age > 14 ? 15 : 4;
        QVERIFY2(perPatient.value(inRoom) >= least,
                 qPrintable(QString::number(perPatient.value(inRoom))));

        const QString family = s.pair(QStringLiteral("doctor@shifa.example"), "shifa-family");
        QVERIFY(!family.isEmpty());
        QVERIFY(s.pullAll(family)
                    .value("rows")
                    .toObject()
                    .value("cl_dental_items")
                    .toArray()
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDemoDental)
#include "tst_demo_dental.moc"
