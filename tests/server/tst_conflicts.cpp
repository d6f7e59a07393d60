// Offline work of several workstations meeting at the server over real HTTP: edits of one
// row made apart (detected by the version each workstation had seen, kept by the time they
// were made, logged in the server's history of conflicts), queue numbers unique within a
// local day, a second visit of one appointment, and rows judged by the member who made them.
#include "db.h"
#include "server_fixture.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

const QString kBooked = QStringLiteral("2027-01-04 07:00:00");

QJsonObject findRow(const QJsonObject& pulled, const QString& table, const QString& id) {
    for (const QJsonValue& v : pulled["rows"].toObject()[table].toArray())
        if (v.toObject()["id"].toString() == id) return v.toObject();
    return {};
}

QJsonObject with(QJsonObject row, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row.insert(it.key(), *it);
    return row;
}

QJsonObject tables(const QString& table, const QJsonArray& rows) {
    return {{"tables", QJsonObject{{table, rows}}}};
}

// A push naming what the workstation had seen of the row.
QJsonObject seenPush(const QString& table, const QJsonObject& row, const QString& seenAt,
                     const QJsonObject& base = {}) {
    QJsonObject entry{{"at", seenAt}};
    if (!base.isEmpty()) entry.insert("base", base);
    QJsonObject body = tables(table, {row});
    body.insert("seen", QJsonObject{{table, QJsonObject{{row["id"].toString(), entry}}}});
    body.insert("utc_offset", 0);
    return body;
}

QJsonObject groupsOf(const QJsonObject& row) {
    QJsonObject out;
    for (const char* c : {"starts_at", "ends_at", "doctor_id", "service_id", "status", "queue_no",
                          "arrived_at", "notes"})
        out.insert(c, row.contains(c) ? row.value(c) : QJsonValue());
    return out;
}

} // namespace

class TestConflicts final : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> m_s;
    QString m_owner, m_doctor, m_reception;
    QHash<QString, QString> m_memberIds; // e-mail -> id as rows name it

    QJsonObject push(const QString& token, const QJsonObject& body) {
        const Reply r = m_s->post("/api/desktop/push", body, token);
        if (r.status != 200) qWarning("push answered %d: %s", r.status, r.raw.constData());
        return r.json;
    }
    QString patient() {
        const QJsonObject p{{"id", ulid()}, {"name", "مريض"}, {"updated_at", kBooked}};
        push(m_owner, tables("cl_patients", {p}));
        return p["id"].toString();
    }
    // The history of conflicts the server keeps for a row: (kept, stored, pushed) texts.
    QList<QStringList> history(const QString& table, const QString& id) {
        Db db(m_s->dataDir() + "/quorvel.db");
        auto q = db.prepare("SELECT kept, stored, pushed FROM conflicts WHERE tbl = ? AND "
                            "row_id = ? ORDER BY id");
        q.args(table, id);
        QList<QStringList> out;
        while (q.next())
            out.append({q.text(0), q.text(1), q.text(2)});
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        m_s = std::make_unique<ServerFixture>();
        QVERIFY(m_s->ok());
        m_owner = m_s->pair("owner@shifa.example");
        m_doctor = m_s->pair("doctor@shifa.example");
        m_reception = m_s->pair("reception@shifa.example");
        QVERIFY(!m_owner.isEmpty() && !m_doctor.isEmpty() && !m_reception.isEmpty());
        for (const QJsonValue& m : m_s->pullAll(m_owner)["members"].toArray())
            m_memberIds.insert(m["email"].toString(), QString::number(m["id"].toInteger()));
    }
    void cleanupTestCase() { m_s.reset(); }
    void init() { testsupport::failOnWarnings(); }

    // Two workstations start from the same row; the doctor's edit reaches the server first,
    // then the owner's, made on the version both had seen.
    void concurrentEdits_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("first");  // the doctor's changes, with their stamp
        QTest::addColumn<QJsonObject>("second"); // the owner's changes, with their stamp
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QJsonObject>("expected"); // what every workstation then pulls

        const QJsonObject moved{{"starts_at", "2027-01-04 11:00:00"},
                                {"ends_at", "2027-01-04 11:15:00"}};
        // Each case its own queue number: they all arrive on one day.
        const auto arrivedAs = [](int queue) {
            return QJsonObject{
                {"status", "arrived"}, {"queue_no", queue}, {"arrived_at", "2027-01-04 07:58:00"}};
        };
        const QJsonObject arrived = arrivedAs(4);
        QTest::newRow("cancellation, then a later reschedule elsewhere")
            << "cl_appointments"
            << QJsonObject{{"status", "cancelled"}, {"updated_at", "2027-01-04 07:10:00"}}
            << with(moved, {{"updated_at", "2027-01-04 07:20:00"}}) << "merged"
            << with(moved, {{"status", "cancelled"}, {"updated_at", "2027-01-04 07:20:00"}});
        // Stamps have whole seconds: a move made in the second the row was stored is still
        // told from the version the front desk had seen, by the values it had seen.
        QTest::newRow("a reschedule in the same second as the version seen")
            << "cl_appointments" << with(moved, {{"updated_at", kBooked}})
            << QJsonObject{{"status", "cancelled"}, {"updated_at", "2027-01-04 07:20:00"}}
            << "merged" << with(moved, {{"status", "cancelled"}});
        QTest::newRow("arrival with a queue number, then a reschedule elsewhere")
            << "cl_appointments" << with(arrived, {{"updated_at", "2027-01-04 07:58:00"}})
            << with(moved, {{"updated_at", "2027-01-04 07:59:00"}}) << "merged"
            << with(moved, arrived);
        QTest::newRow("newer arrival first, older no-show pushed last")
            << "cl_appointments" << with(arrivedAs(5), {{"updated_at", "2027-01-04 08:30:02"}})
            << QJsonObject{{"status", "no_show"}, {"updated_at", "2027-01-04 08:30:00"}} << "theirs"
            << with(arrivedAs(5), {{"updated_at", "2027-01-04 08:30:02"}});
        QTest::newRow("older no-show first, newer arrival pushed last")
            << "cl_appointments"
            << QJsonObject{{"status", "no_show"}, {"updated_at", "2027-01-04 08:30:00"}}
            << with(arrivedAs(6), {{"updated_at", "2027-01-04 08:30:02"}}) << "yours"
            << arrivedAs(6);
        QTest::newRow("patient renamed on both, the later pushed last")
            << "cl_patients" << QJsonObject{{"name", "أ"}, {"updated_at", "2027-01-04 09:00:00"}}
            << QJsonObject{{"name", "ب"}, {"updated_at", "2027-01-04 09:05:00"}} << "yours"
            << QJsonObject{{"name", "ب"}};
        QTest::newRow("patient renamed on both, the older pushed last")
            << "cl_patients" << QJsonObject{{"name", "أ"}, {"updated_at", "2027-01-04 09:05:00"}}
            << QJsonObject{{"name", "ب"}, {"updated_at", "2027-01-04 09:00:00"}} << "theirs"
            << QJsonObject{{"name", "أ"}};
    }
    void concurrentEdits() {
        QFETCH(QString, table);
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(QString, kept);
        QFETCH(QJsonObject, expected);
        QJsonObject base{{"id", ulid()}, {"updated_at", kBooked}};
        if (table == "cl_appointments") {
            base = with(base, {{"patient_id", patient()},
                               {"starts_at", "2027-01-04 08:00:00"},
                               {"ends_at", "2027-01-04 08:15:00"},
                               {"status", "booked"}});
        } else {
            base.insert("name", "الاسم الأول");
        }
        const QString id = base["id"].toString();
        QVERIFY(push(m_owner, tables(table, {base}))["problems"].toArray().isEmpty());
        const QJsonObject baseGroups = groupsOf(base);

        // The doctor's edit was made on the version the server holds: no conflict.
        const QJsonObject plain =
            push(m_doctor, seenPush(table, with(base, first), kBooked,
                                    table == "cl_appointments" ? baseGroups : QJsonObject()));
        QVERIFY(!plain.contains("conflicts"));

        const QJsonObject answer =
            push(m_owner, seenPush(table, with(base, second), kBooked,
                                   table == "cl_appointments" ? baseGroups : QJsonObject()));
        const QJsonArray conflicts = answer["conflicts"].toArray();
        QCOMPARE(conflicts.size(), 1);
        const QJsonObject c = conflicts.first().toObject();
        QCOMPARE(c["table"].toString(), table);
        QCOMPARE(c["id"].toString(), id);
        QCOMPARE(c["kept"].toString(), kept);
        QCOMPARE(c["at"].toString(), first["updated_at"].toString());

        // Every workstation, the pushing one included, ends with the kept row.
        const QJsonObject pulled = findRow(m_s->pullAll(m_reception), table, id);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(pulled.value(it.key()) == *it, qPrintable(it.key()));
        if (kept == "yours") {
            QVERIFY(!c.contains("row"));
        } else {
            QJsonObject row = c["row"].toObject();
            QCOMPARE(row, pulled);
        }

        // Both edits are in the server's history.
        const QList<QStringList> kept1 = history(table, id);
        QCOMPARE(kept1.size(), 1);
        QCOMPARE(kept1[0][0], kept);
        QCOMPARE(QJsonDocument::fromJson(kept1[0][1].toUtf8()).object()["updated_at"].toString(),
                 first["updated_at"].toString());
        QCOMPARE(QJsonDocument::fromJson(kept1[0][2].toUtf8()).object()["updated_at"].toString(),
                 second["updated_at"].toString());
    }

    // A version the server wrote itself (a patient's balance after another workstation's
    // invoice) is not someone's edit: the next edit of the patient is no conflict.
    void theServersOwnColumnsAreNoEdit() {
        const QString id = patient();
        push(m_doctor, tables("cl_invoices", {QJsonObject{{"id", ulid()},
                                                          {"patient_id", id},
                                                          {"number", 70001},
                                                          {"total", 1000},
                                                          {"paid", 0},
                                                          {"updated_at", kBooked}}}));
        QCOMPARE(findRow(m_s->pullAll(m_owner), "cl_patients", id)["balance"].toDouble(), 1000.0);
        const QJsonObject edit{
            {"id", id}, {"name", "اسم جديد"}, {"updated_at", "2027-01-04 08:00:00"}};
        const QJsonObject answer = push(m_owner, seenPush("cl_patients", edit, kBooked));
        QVERIFY(!answer.contains("conflicts"));
        const QJsonObject pulled = findRow(m_s->pullAll(m_owner), "cl_patients", id);
        QCOMPARE(pulled["name"].toString(), QStringLiteral("اسم جديد"));
        QCOMPARE(pulled["balance"].toDouble(), 1000.0);
        QVERIFY(history("cl_patients", id).isEmpty());
    }

    // A workstation that does not say what it had seen is served as it always was: its row
    // replaces the stored one, older or not, and nothing is reported.
    void aPushWithoutSeenReplacesAsBefore() {
        const QString id = ulid();
        const QJsonObject row{{"id", id}, {"name", "أ"}, {"updated_at", "2027-01-04 09:05:00"}};
        push(m_owner, tables("cl_patients", {row}));
        const QJsonObject answer = push(
            m_doctor, tables("cl_patients",
                             {with(row, {{"name", "ب"}, {"updated_at", "2027-01-04 09:00:00"}})}));
        QVERIFY(!answer.contains("conflicts"));
        QCOMPARE(findRow(m_s->pullAll(m_owner), "cl_patients", id)["name"].toString(),
                 QStringLiteral("ب"));
    }

    // Queue numbers given offline on two workstations stay unique within a local day.
    void queueNumbersPerDay_data() {
        QTest::addColumn<QString>("firstStart");  // the owner's walk-ins, numbered 6, 7, 8
        QTest::addColumn<QString>("secondStart"); // the doctor's, numbered 6, 7, 8 too
        QTest::addColumn<QJsonValue>("offset");   // the doctor's utc_offset; null: not sent
        QTest::addColumn<QList<int>>("numbers");  // the doctor's numbers once stored
        QTest::newRow("same day") << "2027-02-01 08:00:00"
                                  << "2027-02-01 09:00:00" << QJsonValue(0)
                                  << QList<int>{9, 10, 11};
        QTest::newRow("another day")
            << "2027-02-02 08:00:00"
            << "2027-02-03 08:00:00" << QJsonValue(0) << QList<int>{6, 7, 8};
        // 22:30 UTC at +3 is 01:30 of the next local day, the day of the owner's walk-ins.
        QTest::newRow("the same local day across UTC midnight")
            << "2027-02-05 07:00:00"
            << "2027-02-04 22:30:00" << QJsonValue(3 * 3600) << QList<int>{9, 10, 11};
        QTest::newRow("an older workstation, no offset")
            << "2027-02-06 08:00:00"
            << "2027-02-06 09:00:00" << QJsonValue() << QList<int>{6, 7, 8};
    }
    void queueNumbersPerDay() {
        QFETCH(QString, firstStart);
        QFETCH(QString, secondStart);
        QFETCH(QJsonValue, offset);
        QFETCH(QList<int>, numbers);
        const QString p = patient();
        const auto walkIns = [&p](const QString& start) {
            QJsonArray rows;
            for (int q = 6; q <= 8; ++q)
                rows.append(QJsonObject{{"id", ulid()},
                                        {"patient_id", p},
                                        {"starts_at", start},
                                        {"status", "arrived"},
                                        {"source", "walk_in"},
                                        {"queue_no", q}});
            return rows;
        };
        QJsonObject first = tables("cl_appointments", walkIns(firstStart));
        first.insert("utc_offset", 3 * 3600);
        QVERIFY(push(m_owner, first)["renumbered"].toArray().isEmpty());

        const QJsonArray rows = walkIns(secondStart);
        QJsonObject second = tables("cl_appointments", rows);
        if (!offset.isNull()) second.insert("utc_offset", offset);
        const QJsonArray renumbered = push(m_doctor, second)["renumbered"].toArray();
        const bool asSent = numbers == QList<int>{6, 7, 8};
        QCOMPARE(renumbered.size(), asSent ? 0 : 3);
        const QJsonObject pulled = m_s->pullAll(m_owner);
        QList<int> got;
        for (const QJsonValue& r : rows)
            got << findRow(pulled, "cl_appointments", r["id"].toString())["queue_no"].toInt();
        QCOMPARE(got, numbers);
        for (const QJsonValue& e : renumbered) {
            QCOMPARE(e["table"].toString(), QStringLiteral("cl_appointments"));
            QCOMPARE(findRow(pulled, "cl_appointments", e["id"].toString())["queue_no"].toInt(),
                     e["number"].toInt());
        }
        // Sent again unchanged, a renumbered walk-in gets the same number, not a new one.
        if (!renumbered.isEmpty())
            QCOMPARE(push(m_doctor, second)["renumbered"].toArray(), renumbered);
    }

    // Two visits started offline for one appointment are both kept; the second workstation
    // is told which one was there first.
    void secondVisitOfAnAppointment() {
        const QString p = patient();
        const QString appt = ulid();
        push(m_owner, tables("cl_appointments", {QJsonObject{{"id", appt},
                                                             {"patient_id", p},
                                                             {"status", "arrived"},
                                                             {"starts_at", kBooked}}}));
        const auto visit = [&](const QString& started) {
            return QJsonObject{{"id", ulid()},
                               {"patient_id", p},
                               {"appointment_id", appt},
                               {"status", "open"},
                               {"started_at", started}};
        };
        const QJsonObject a = visit("2027-01-04 08:00:00");
        const QJsonObject b = visit("2027-01-04 08:01:00");
        QVERIFY(!push(m_owner, tables("cl_visits", {a})).contains("conflicts"));
        const QJsonArray conflicts =
            push(m_doctor, tables("cl_visits", {b}))["conflicts"].toArray();
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts[0]["kept"].toString(), QStringLiteral("both"));
        QCOMPARE(conflicts[0]["id"].toString(), b["id"].toString());
        QCOMPARE(conflicts[0]["other"].toString(), a["id"].toString());
        const QJsonObject pulled = m_s->pullAll(m_reception);
        QVERIFY(!findRow(pulled, "cl_visits", a["id"].toString()).isEmpty());
        QVERIFY(!findRow(pulled, "cl_visits", b["id"].toString()).isEmpty());
        // The second visit's later pushes are plain edits.
        QVERIFY(!push(m_doctor, tables("cl_visits", {with(b, {{"plan", "متابعة"}})}))
                     .contains("conflicts"));
    }

    // A row is judged by the member who made it as well as by the device's member.
    void rowsAreJudgedByTheirMaker_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("maker"); // an e-mail, or an id no member has
        QTest::addColumn<bool>("existing"); // the row was stored before, by the owner
        QTest::addColumn<bool>("refused");
        QTest::newRow("reception's visit from a doctor's device")
            << "doctor"
            << "cl_visits"
            << "doctor_id"
            << "reception@shifa.example" << false << true;
        QTest::newRow("reception's report from the owner's device")
            << "owner"
            << "cl_medical_reports"
            << "doctor_id"
            << "reception@shifa.example" << false << true;
        QTest::newRow("a doctor's visit from another doctor's device")
            << "doctor"
            << "cl_visits"
            << "doctor_id"
            << "owner@shifa.example" << false << false;
        QTest::newRow("a stopped member's new appointment")
            << "owner"
            << "cl_appointments"
            << "user_id"
            << "former@shifa.example" << false << true;
        QTest::newRow("a stopped member's payment") << "doctor"
                                                    << "cl_payments"
                                                    << "user_id"
                                                    << "former@shifa.example" << false << true;
        QTest::newRow("an appointment the stopped member once booked, edited now")
            << "owner"
            << "cl_appointments"
            << "user_id"
            << "former@shifa.example" << true << false;
        QTest::newRow("reception's own appointment") << "reception"
                                                     << "cl_appointments"
                                                     << "user_id"
                                                     << "reception@shifa.example" << false << false;
        QTest::newRow("a doctor named on a visit from reception's device")
            << "reception"
            << "cl_visits"
            << "doctor_id"
            << "doctor@shifa.example" << false << true;
        QTest::newRow("an id no member has: the device decides") << "doctor"
                                                                 << "cl_visits"
                                                                 << "doctor_id"
                                                                 << "999999" << false << false;
    }
    void rowsAreJudgedByTheirMaker() {
        QFETCH(QString, device);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, maker);
        QFETCH(bool, existing);
        QFETCH(bool, refused);
        const QString token = device == "owner"    ? m_owner
                              : device == "doctor" ? m_doctor
                                                   : m_reception;
        const QString member = m_memberIds.value(maker, maker);
        QJsonObject row{{"id", ulid()}, {"patient_id", patient()}, {"updated_at", kBooked}};
        if (existing) QVERIFY(push(m_owner, tables(table, {row}))["problems"].toArray().isEmpty());
        row.insert(column, member);
        const QJsonArray problems = push(token, tables(table, {row}))["problems"].toArray();
        QCOMPARE(problems.size(), refused ? 1 : 0);
        if (refused) {
            QCOMPARE(problems[0]["id"].toString(), row["id"].toString());
            QCOMPARE(problems[0]["reason"].toString(), QStringLiteral("not_allowed"));
        }
        const QJsonObject pulled = findRow(m_s->pullAll(m_owner), table, row["id"].toString());
        QCOMPARE(pulled.value(column).toString(), refused ? QString() : member);
    }
};

QTEST_GUILESS_MAIN(TestConflicts)
#include "tst_conflicts.moc"
