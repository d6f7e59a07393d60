// Synchronisation through quorvel-server over real HTTP: push and pull of every clinic
// table with children, deletions, renumbering, refusals by role, atomic pushes, paging,
// cursors, snapshots, attachment files, workspace changes, balances and the catalogue.
#include "desk/core/schema/schema.h"
#include "server_fixture.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// One fixed time for the time columns lets a pulled row be compared with the pushed one by plain
// equality.
const QString kNow = QStringLiteral("2025-03-02 10:00:00");

// A row with every column of the table filled with a value of the column's type.
QJsonObject fullRow(const QString& table, const QHash<QString, QString>& refs) {
    // Columns are filled by their position i, so two columns of a row seldom share a value and a
    // mix-up between them shows.
    QJsonObject row;
    const QStringList cols = Schema::columnsOf(table);
    for (int i = 0; i < cols.size(); ++i) {
        const QString& c = cols[i];
        // The sender leaves these out. The round trip test expects workspace_id and the patient's
        // balance to be present in the pulled row all the same.
        if (c == "workspace_id" || c == "balance" || c == "deleted_at") continue;
        // The order of the cases matters: a reference must win over the filling by type, or
        // patient_id would receive a made-up text. Numbers people see and sizes are whole, the
        // others have a fraction: at i = 3 they are 103 and 13.5.
        if (c == "id")
            row.insert(c, ulid());
        else if (refs.contains(c))
            row.insert(c, refs.value(c));
        else if (Schema::isNumeric(c))
            row.insert(c, (c == "size" || c == "number" || c == "file_no") ? 100 + i : 10.5 + i);
        else if (c.endsWith("_at"))
            row.insert(c, kNow);
        else
            row.insert(c, QStringLiteral("نص %1 %2").arg(c).arg(i));
    }
    return row;
}

QJsonObject push(ServerFixture& s, const QString& token, const QJsonObject& body,
                 int expected = 200) {
    // A wrong status is logged with the server's answer and not checked by QVERIFY, since that
    // macro returns without a value and cannot be used in a function that returns an object.
    const Reply r = s.post("/api/desktop/push", body, token);
    if (r.status != expected) qWarning("push answered %d: %s", r.status, r.raw.constData());
    return r.json;
}

// Builds the body of a push that carries rows of a single table and nothing else.
QJsonObject tables(const QString& table, const QJsonArray& rows) {
    return {{"tables", QJsonObject{{table, rows}}}};
}

// A row that is not there gives an empty object, whose fields then read as 0 or empty text. Where
// absence could be mistaken for a value, check isEmpty() first.
QJsonObject findRow(const QJsonObject& pulled, const QString& table, const QString& id) {
    for (const QJsonValue& v : pulled["rows"].toObject()[table].toArray())
        if (v.toObject()["id"].toString() == id) return v.toObject();
    return {};
}

// A table missing from the answer gives an empty set, and repeated ids collapse into one, so this
// cannot show duplicates. Pass "children" as the group to look at child lines.
QSet<QString> idsOf(const QJsonObject& pulled, const QString& table, const char* group = "rows") {
    QSet<QString> out;
    for (const QJsonValue& v : pulled[group].toObject()[table].toArray())
        out.insert(v.toObject()["id"].toString());
    return out;
}

} // namespace

// The tests push JSON bodies as one paired workstation and pull as another, then compare what
// arrives. They share one server, started in initTestCase, so rows pile up from test to test; a
// test that needs to see only its own changes takes a cursor first and pulls from there. Tests
// that depend on the page size or a restart start a server of their own. Each test makes fresh
// ids, which keeps it apart from rows left by the others.
class TestSync final : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> m_s;
    // Tokens of paired workstations. The first three belong to different accounts, while m_family
    // is the owner's account again, paired with the workspace shifa-family.
    QString m_owner, m_doctor, m_reception, m_family;

    // Pulls everything just to learn where the data ends now. A later pull from this cursor
    // contains only what was pushed in between.
    QString cursorNow() { return m_s->pullAll(m_owner)["cursor"].toString(); }
    // With fileNo 0 the column is left out altogether, so the patient is pushed without a file
    // number.
    QString newPatient(const QString& token, int fileNo = 0) {
        QJsonObject p{{"id", ulid()}, {"name", "مريض"}, {"updated_at", kNow}};
        if (fileNo) p.insert("file_no", fileNo);
        push(*m_s, token, tables("cl_patients", {p}));
        return p["id"].toString();
    }

private Q_SLOTS:
    void initTestCase();
    // Ends the shared server after the last test instead of leaving it to the destruction of the
    // test object.
    void cleanupTestCase() { m_s.reset(); }
    void init() { testsupport::failOnWarnings(); }

    void roundTripOfEveryTable();
    void unknownTablesAndColumnsAreReported();
    void deletionsTravelBothWays();
    void renumbering_data();
    void renumbering();
    void refusalsByRole_data();
    void refusalsByRole();
    void failedPushChangesNothing();
    void pagingAcrossTables();
    void cursorResumesAndRepeats();
    void pagesFormOneSnapshot();
    void pullResumesAfterAnyPause_data();
    void pullResumesAfterAnyPause();
    void filesUploadAndDownload();
    void filesAreServedAsDownloads_data();
    void filesAreServedAsDownloads();
    void workspaceChangesMerge();
    void balanceFollowsInvoicesAndPayments();
    void drugCatalogue();
    void workspacesAreSeparate();
};

void TestSync::initTestCase() {
    m_s = std::make_unique<ServerFixture>();
    QVERIFY(m_s->ok());
    m_owner = m_s->pair("owner@shifa.example");
    m_doctor = m_s->pair("doctor@shifa.example");
    m_reception = m_s->pair("reception@shifa.example");
    m_family = m_s->pair("owner@shifa.example", "shifa-family");
    // An empty token would make the later tests fail in confusing ways, so a failed pairing stops
    // the run here.
    QVERIFY(!m_owner.isEmpty() && !m_doctor.isEmpty() && !m_reception.isEmpty() &&
            !m_family.isEmpty());
}

void TestSync::roundTripOfEveryTable() {
    const QString since = cursorNow();
    // Filled while the loop runs: a row can point to the patient or visit only if that table came
    // earlier in the schema's order. Columns of tables before it get filler text.
    QHash<QString, QString> refs;
    QJsonObject body, children;
    QHash<QString, QJsonObject> pushed;
    for (const TableDef& def : Schema::forKind()) {
        QJsonObject row = fullRow(def.name, refs);
        if (def.name == "cl_patients") refs.insert("patient_id", row["id"].toString());
        if (def.name == "cl_visits") refs.insert("visit_id", row["id"].toString());
        pushed.insert(def.name, row);
        body.insert(def.name, QJsonArray{row});
        // Each child line gets the parent's id in its foreign key column. The lines are remembered
        // under the child's name plus 0 or 1, such as cl_invoice_lines0, to be looked up after the
        // pull.
        for (const auto& [child, fk] : def.children) {
            QJsonArray lines;
            for (int i = 0; i < 2; ++i) {
                QJsonObject line = fullRow(child, {{fk, row["id"].toString()}});
                pushed.insert(child + QString::number(i), line);
                lines.append(line);
            }
            children.insert(child, lines);
        }
    }
    // All tables and children go up in one push, so parents and the rows that refer to them arrive
    // together.
    const QJsonObject answer = push(*m_s, m_owner, {{"tables", body}, {"children", children}});
    // Every column of the schema was sent, so a problem here would mean that the server does not
    // know a column or table the workstation has.
    QCOMPARE(answer["problems"].toArray().size(), 0);
    QCOMPARE(answer["renumbered"].toArray().size(), 0);

    // Another workstation of the workspace receives every row and child unchanged.
    const QJsonObject pulled = m_s->pullAll(m_doctor, since);
    for (const TableDef& def : Schema::forKind()) {
        const QJsonObject sent = pushed.value(def.name);
        const QJsonObject got = findRow(pulled, def.name, sent["id"].toString());
        QVERIFY2(!got.isEmpty(), qPrintable(def.name));
        // Only the columns that were sent are compared, since the server may add its own to a row.
        for (auto it = sent.begin(); it != sent.end(); ++it)
            QVERIFY2(got.value(it.key()) == *it, qPrintable(def.name + "." + it.key()));
        QVERIFY(got.contains("workspace_id"));
        for (const auto& [child, fk] : def.children) {
            for (int i = 0; i < 2; ++i) {
                const QJsonObject line = pushed.value(child + QString::number(i));
                bool found = false;
                // Child lines are compared as whole objects, so unlike the rows above they must
                // come back without any added column.
                for (const QJsonValue& v : pulled["children"].toObject()[child].toArray())
                    found = found || v.toObject() == line;
                QVERIFY2(found, qPrintable(child));
            }
        }
    }
    // fullRow() sent no balance, so the number can only come from the server.
    QVERIFY(findRow(pulled, "cl_patients", refs["patient_id"])["balance"].isDouble());

    // Pushing the invoice again with one line replaces its previous lines.
    const QJsonObject invoice = pushed.value("cl_invoices");
    const QJsonObject line =
        fullRow("cl_invoice_lines", {{"invoice_id", invoice["id"].toString()}});
    // The children sent with an invoice are its complete set. The two earlier lines are not
    // deleted explicitly; sending the invoice with one line is enough to drop them.
    push(*m_s, m_owner,
         {{"tables", QJsonObject{{"cl_invoices", QJsonArray{invoice}}}},
          {"children", QJsonObject{{"cl_invoice_lines", QJsonArray{line}}}}});
    // Pulling from the previous cursor brings the invoice again, now with its new set of lines.
    const QJsonObject again = m_s->pullAll(m_doctor, pulled["cursor"].toString());
    QCOMPARE(idsOf(again, "cl_invoice_lines", "children"), QSet<QString>{line["id"].toString()});
}

void TestSync::unknownTablesAndColumnsAreReported() {
    const QString since = cursorNow();
    const QString id = ulid();
    const QString foreign = ulid();
    // One push mixes a good row with an extra column, a table the clinic does not have and a
    // made-up one, to show that each is judged separately.
    const QJsonObject answer = push(
        *m_s, m_owner,
        {{"tables",
          QJsonObject{{"cl_services",
                       QJsonArray{QJsonObject{
                           {"id", id}, {"name", "فحص"}, {"price", "2500"}, {"colour", "red"}}}},
                      {"ph_items", QJsonArray{QJsonObject{{"id", foreign}, {"name", "x"}}}},
                      {"secrets", QJsonArray{QJsonObject{{"id", ulid()}}}}}}});
    QSet<QString> reported;
    for (const QJsonValue& p : answer["problems"].toArray())
        reported.insert(p["table"].toString() + ":" + p["reason"].toString());
    // An unknown column costs only that column, and its row is still stored below; an unknown
    // table costs all of its rows.
    QCOMPARE(reported, (QSet<QString>{"cl_services:unknown_column", "ph_items:unknown_table",
                                      "secrets:unknown_table"}));

    const QJsonObject pulled = m_s->pullAll(m_owner, since);
    const QJsonObject service = findRow(pulled, "cl_services", id);
    QVERIFY(!service.isEmpty());
    QVERIFY(!service.contains("colour"));
    QCOMPARE(service["price"], QJsonValue(2500)); // numbers sent as text come back as numbers
    // The only table in the pull is cl_services, so nothing of the other two was stored under any
    // name.
    QCOMPARE(pulled["rows"].toObject().keys(), QStringList{"cl_services"});
}

void TestSync::deletionsTravelBothWays() {
    const QString patient = newPatient(m_owner);
    const QString appt = ulid(), payment = ulid();
    push(*m_s, m_owner,
         {{"tables", QJsonObject{{"cl_appointments", QJsonArray{QJsonObject{{"id", appt},
                                                                            {"patient_id", patient},
                                                                            {"status", "booked"}}}},
                                 {"cl_payments", QJsonArray{QJsonObject{{"id", payment},
                                                                        {"patient_id", patient},
                                                                        {"amount", 500}}}}}}});
    // Both cursors are taken after the rows exist and before they are deleted, so the pulls below
    // must report the deletions and not simply lack the rows.
    const QString ownerCursor = cursorNow();
    const QString doctorCursor = m_s->pullAll(m_doctor)["cursor"].toString();

    // The owner's workstation deletes the appointment, the doctor's the payment.
    push(*m_s, m_owner,
         {{"deletions",
           QJsonArray{QJsonObject{{"table_name", "cl_appointments"}, {"row_id", appt}}}}});
    push(*m_s, m_doctor,
         {{"deletions",
           QJsonArray{QJsonObject{{"table_name", "cl_payments"}, {"row_id", payment}}}}});

    // Each workstation is told of both deletions, including the one it pushed itself.
    for (const auto& [token, cursor] :
         {std::pair{m_doctor, doctorCursor}, std::pair{m_owner, ownerCursor}}) {
        const QJsonObject pulled = m_s->pullAll(token, cursor);
        QSet<QString> deleted;
        for (const QJsonValue& d : pulled["deletions"].toArray())
            deleted.insert(d["table_name"].toString() + ":" + d["row_id"].toString());
        QCOMPARE(deleted, (QSet<QString>{"cl_appointments:" + appt, "cl_payments:" + payment}));
    }
    // A pull from the beginning must not bring the deleted rows back.
    const QJsonObject fresh = m_s->pullAll(m_owner);
    QVERIFY(!idsOf(fresh, "cl_appointments").contains(appt));
    QVERIFY(!idsOf(fresh, "cl_payments").contains(payment));
    // Deletions before the cursor are not sent again.
    QCOMPARE(m_s->pullAll(m_owner, fresh["cursor"].toString())["deletions"].toArray().size(), 0);
}

void TestSync::renumbering_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("patient file") << "cl_patients"
                                  << "file_no";
    QTest::newRow("invoice") << "cl_invoices"
                             << "number";
    QTest::newRow("prescription") << "cl_prescriptions"
                                  << "number";
}

void TestSync::renumbering() {
    QFETCH(QString, table);
    QFETCH(QString, column);
    // The tag's first letter keeps the numbers apart: "invoice" gives 5000 + 105 = 5105, and both
    // "patient file" and "prescription" give 5000 + 112 = 5112. Those two may share a number
    // because they are in different tables.
    const int taken = 5000 + QTest::currentDataTag()[0];
    const QJsonObject first{{"id", ulid()}, {"name", "أ"}, {column, taken}};
    QJsonObject second{{"id", ulid()}, {"name", "ب"}, {column, taken}};
    // The first row to use the number keeps it, so nothing is renumbered yet.
    QCOMPARE(push(*m_s, m_owner, tables(table, {first}))["renumbered"].toArray().size(), 0);

    // The second workstation used the same number: its row gets another one.
    const QJsonArray renumbered =
        push(*m_s, m_doctor, tables(table, {second}))["renumbered"].toArray();
    QCOMPARE(renumbered.size(), 1);
    QCOMPARE(renumbered[0].toObject()["table"].toString(), table);
    QCOMPARE(renumbered[0].toObject()["id"].toString(), second["id"].toString());
    // The answer carries the new number, which the workstation needs in order to correct its own
    // copy of the row.
    const int given = renumbered[0].toObject()["number"].toInt();
    QVERIFY(given > taken);

    // The same push again gives the same number, not a fresh one.
    const QJsonArray repeated =
        push(*m_s, m_doctor, tables(table, {second}))["renumbered"].toArray();
    // The workstation may repeat a push whose answer it never received. The server must recognise
    // the row by its id and report the number already given, or each repeat would use up another.
    QCOMPARE(repeated.size(), 1);
    QCOMPARE(repeated[0].toObject()["number"].toInt(), given);
    // With the number applied locally, the row no longer collides, even with itself.
    second.insert(column, given);
    QCOMPARE(push(*m_s, m_doctor, tables(table, {second}))["renumbered"].toArray().size(), 0);

    const QJsonObject pulled = m_s->pullAll(m_owner);
    QCOMPARE(findRow(pulled, table, first["id"].toString())[column].toInt(), taken);
    QCOMPARE(findRow(pulled, table, second["id"].toString())[column].toInt(), given);
    // The set drops duplicates while the counter does not, so both are equal only if no two rows
    // of the table share a number.
    QSet<int> numbers;
    int rows = 0;
    for (const QJsonValue& v : pulled["rows"].toObject()[table].toArray()) {
        // Rows pushed without a number are passed over; newPatient() makes such rows in other
        // tests.
        if (!v[column].isDouble()) continue;
        numbers.insert(v[column].toInt());
        ++rows;
    }
    QCOMPARE(numbers.size(), rows);
}

void TestSync::refusalsByRole_data() {
    QTest::addColumn<QString>("table");
    for (const char* t :
         {"cl_visits", "cl_prescriptions", "cl_medical_reports", "cl_dental_items",
          "cl_treatment_plans", "cl_perio_charts", "cl_pregnancies", "cl_vaccinations"})
        QTest::newRow(t) << QString(t);
}

void TestSync::refusalsByRole() {
    QFETCH(QString, table);
    const QString since = cursorNow();
    // The patient id belongs to no row. The doctor's push at the end is accepted without a problem
    // all the same, so the refusal is due to the role and not to the missing patient.
    const QJsonObject refused{{"id", ulid()}, {"patient_id", ulid()}};
    const QJsonObject allowed{{"id", ulid()}, {"notes", "حجز"}, {"status", "booked"}};
    // The push carries a forbidden row, a forbidden deletion and a permitted appointment, so one
    // answer shows that a refusal does not spread to the rest.
    const QJsonObject answer =
        push(*m_s, m_reception,
             {{"tables",
               QJsonObject{{table, QJsonArray{refused}}, {"cl_appointments", QJsonArray{allowed}}}},
              {"deletions", QJsonArray{QJsonObject{{"table_name", table}, {"row_id", ulid()}}}}});
    const QJsonArray problems = answer["problems"].toArray();
    // One problem is for the row and one for the deletion. The row's comes first, which the check
    // of problems[0] below relies on.
    QCOMPARE(problems.size(), 2);
    for (const QJsonValue& p : problems) {
        QCOMPARE(p["table"].toString(), table);
        QCOMPARE(p["reason"].toString(), QString("not_allowed"));
    }
    QCOMPARE(problems[0].toObject()["id"].toString(), refused["id"].toString());
    const QJsonObject pulled = m_s->pullAll(m_owner, since);
    QVERIFY(idsOf(pulled, table).isEmpty());
    QVERIFY(idsOf(pulled, "cl_appointments").contains(allowed["id"].toString()));
    // A doctor may write the same row.
    QCOMPARE(push(*m_s, m_doctor, tables(table, {refused}))["problems"].toArray().size(), 0);
}

void TestSync::failedPushChangesNothing() {
    // A body malformed as a whole is refused with 400 and stores nothing; a bad row alone
    // is only reported (see the push fault tests).
    const QString since = cursorNow();
    // Each body contains this valid patient and a valid workspace change, so anything applied
    // before the fault was noticed would show in the pull.
    const QJsonObject good{{"id", ulid()}, {"name", "سليم"}, {"file_no", 7777}};
    const QJsonObject workspace{{"phone", "0999"}};
    // The faults in turn: a row that is text, a table's rows given as an object, tables given as
    // an array, and deletions given as an object. The last one comes after sound rows.
    const QList<QJsonObject> bodies{
        {{"tables",
          QJsonObject{{"cl_patients", QJsonArray{good}}, {"cl_payments", QJsonArray{"not a row"}}}},
         {"workspace", workspace}},
        {{"tables", QJsonObject{{"cl_patients", QJsonArray{good}}, {"cl_payments", good}}},
         {"workspace", workspace}},
        {{"tables", QJsonArray{QJsonObject{{"cl_patients", QJsonArray{good}}}}},
         {"workspace", workspace}},
        {{"tables", QJsonObject{{"cl_patients", QJsonArray{good}}}},
         {"deletions", QJsonObject{{"table_name", "cl_patients"}}},
         {"workspace", workspace}},
    };
    for (const QJsonObject& body : bodies) {
        const Reply r = m_s->post("/api/desktop/push", body, m_owner);
        QCOMPARE(r.status, 400);
        QVERIFY(!r.json["message"].toString().isEmpty());
    }
    const QJsonObject pulled = m_s->pullAll(m_owner, since);
    QVERIFY(pulled["rows"].toObject().isEmpty());
    // The cursor has not moved at all, so the four refused pushes left no trace even in the
    // numbering of changes.
    QCOMPARE(pulled["cursor"].toString(), since);
    QVERIFY(pulled["workspace"].toObject()["phone"].toString() != "0999");
}

void TestSync::pagingAcrossTables() {
    // A server of its own, so that the pages hold only the rows made here and can be counted.
    ServerFixture paged({"--page-size", "3"});
    QVERIFY(paged.ok());
    const QString token = paged.pair("owner@shifa.example");
    QJsonArray services, patients, invoices, lines;
    for (int i = 0; i < 4; ++i)
        services.append(QJsonObject{{"id", ulid()}, {"name", QString("خدمة %1").arg(i)}});
    for (int i = 0; i < 2; ++i)
        patients.append(QJsonObject{{"id", ulid()}, {"name", "مريض"}, {"file_no", i + 1}});
    // An invoice with its two lines counts as three, which fills a page of this size exactly. Were
    // children not counted, the size check below would fail.
    for (int i = 0; i < 3; ++i) {
        const QString id = ulid();
        invoices.append(QJsonObject{{"id", id}, {"number", i + 1}, {"total", 100}});
        for (int l = 0; l < 2; ++l)
            lines.append(QJsonObject{{"id", ulid()}, {"invoice_id", id}, {"name", "بند"}});
    }
    push(paged, token,
         {{"tables", QJsonObject{{"cl_services", services},
                                 {"cl_patients", patients},
                                 {"cl_invoices", invoices}}},
          {"children", QJsonObject{{"cl_invoice_lines", lines}}}});

    QJsonValue next;
    // Starting at -1 lets the first page begin with whichever table comes first.
    int pages = 0, rows = 0, children = 0, lastTable = -1;
    QStringList order;
    for (const TableDef& d : Schema::forKind())
        order << d.name;
    do {
        QUrlQuery q;
        // The server's "next" object is handed back as it came. The workstation needs no knowledge
        // of its content, although the test looks at its table.
        if (next.isObject())
            q.addQueryItem("resume", QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact));
        const Reply r = paged.get("/api/desktop/changes", token, q);
        QCOMPARE(r.status, 200);
        // The cursor and the members come with the first page only, so a client must keep them
        // from there until the pull is complete.
        QCOMPARE(r.json.contains("cursor"), pages == 0);
        QCOMPARE(r.json.contains("members"), pages == 0);
        int size = 0;
        QSet<QString> parents;
        const QJsonObject page = r.json["rows"].toObject();
        // A page may hold several tables, and keys() lists them by alphabet and not in schema
        // order. Each is therefore compared with the furthest table of the previous page, and the
        // new furthest is set only after the loop.
        int pageMax = lastTable;
        for (const QString& t : page.keys()) {
            QVERIFY(order.indexOf(t) >= lastTable); // no page goes back to an earlier table
            pageMax = std::max(pageMax, int(order.indexOf(t)));
            size += page[t].toArray().size();
            for (const QJsonValue& v : page[t].toArray())
                parents.insert(v["id"].toString());
        }
        for (const QJsonValue& l : r.json["children"].toObject()["cl_invoice_lines"].toArray()) {
            QVERIFY(
                parents.contains(l["invoice_id"].toString())); // children travel with their parent
            ++size;
            ++children;
        }
        QVERIFY(size <= 3);
        lastTable = pageMax;
        rows += size;
        next = r.json["next"];
        if (next.isObject()) QVERIFY(order.contains(next["table"].toString()));
        // The count also bounds the loop, so a server that always names a next page fails the test
        // instead of hanging it.
        ++pages;
    } while (next.isObject() && pages < 50);
    QCOMPARE(children, 6);
    QCOMPARE(rows, 4 + 2 + 3 + 6);
    // Fifteen rows and lines at no more than three a page need at least five pages.
    QVERIFY(pages >= 5);
}

void TestSync::cursorResumesAndRepeats() {
    const QString since = cursorNow();
    const QString a = newPatient(m_owner);
    const QJsonObject one = m_s->pullAll(m_doctor, since);
    // Pulling does not use anything up: the same cursor gives the same rows and the same new
    // cursor, so an interrupted pull can be repeated.
    const QJsonObject two = m_s->pullAll(m_doctor, since);
    QCOMPARE(one["rows"], two["rows"]);
    QCOMPARE(one["cursor"], two["cursor"]);
    QCOMPARE(idsOf(one, "cl_patients"), QSet<QString>{a});

    const QString b = newPatient(m_owner);
    const QJsonObject after = m_s->pullAll(m_doctor, one["cursor"].toString());
    QCOMPARE(idsOf(after, "cl_patients"), QSet<QString>{b});
    // With nothing new, the answer has no table at all, not a table with an empty list.
    QCOMPARE(m_s->pullAll(m_doctor, after["cursor"].toString())["rows"].toObject().size(), 0);
    // An unreadable cursor is refused. Treating it as the beginning would send all data again
    // without notice.
    QCOMPARE(
        m_s->get("/api/desktop/changes", m_doctor, QUrlQuery{{"since", "not-a-cursor"}}).status,
        400);
}

void TestSync::pagesFormOneSnapshot() {
    ServerFixture paged({"--page-size", "2"});
    QVERIFY(paged.ok());
    const QString token = paged.pair("owner@shifa.example");
    QJsonArray services;
    for (int i = 0; i < 6; ++i)
        services.append(QJsonObject{{"id", ulid()}, {"name", QString("قبل %1").arg(i)}});
    push(paged, token, tables("cl_services", services));

    // The first page fixes the state that all later pages must show, and its cursor marks that
    // moment.
    const Reply first = paged.get("/api/desktop/changes", token);
    QVERIFY(first.json["next"].isObject());
    // Meanwhile another workstation changes a row of a later page and adds one.
    QJsonObject changed = services[5].toObject();
    changed.insert("name", "بعد");
    const QJsonObject added{{"id", ulid()}, {"name", "جديد"}};
    // This push falls between two pages of the same pull. The pull in progress must show neither
    // the new name nor the added row.
    push(paged, token, tables("cl_services", {changed, added}));

    QMap<QString, QString> seen;
    QJsonValue next = first.json["next"];
    for (const QJsonValue& v : first.json["rows"].toObject()["cl_services"].toArray())
        seen.insert(v["id"].toString(), v["name"].toString());
    while (next.isObject()) {
        const Reply r = paged.get(
            "/api/desktop/changes", token,
            QUrlQuery{{"resume", QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact)}});
        QCOMPARE(r.status, 200);
        for (const QJsonValue& v : r.json["rows"].toObject()["cl_services"].toArray()) {
            // A row must not arrive twice, which could happen if the change moved it behind the
            // point already reached.
            QVERIFY(!seen.contains(v["id"].toString()));
            seen.insert(v["id"].toString(), v["name"].toString());
        }
        next = r.json["next"];
    }
    QMap<QString, QString> before;
    for (const QJsonValue& v : services)
        before.insert(v["id"].toString(), v["name"].toString());
    QCOMPARE(seen, before);

    // The cursor of the first page leads to exactly what happened during the pull, so the changes
    // held back above are not lost.
    const QJsonObject following = paged.pullAll(token, first.json["cursor"].toString());
    QCOMPARE(idsOf(following, "cl_services"),
             (QSet<QString>{changed["id"].toString(), added["id"].toString()}));
    QCOMPARE(findRow(following, "cl_services", changed["id"].toString())["name"].toString(),
             QString("بعد"));
}

// The pauses of 660 and 10,800 seconds lie within the twelve hours that versions are kept; 172,800
// seconds are 48 hours, far beyond the one hour of the last row.
void TestSync::pullResumesAfterAnyPause_data() {
    QTest::addColumn<QString>("later"); // seconds the server's clock moves on
    QTest::addColumn<QString>("keepHours");
    QTest::addColumn<bool>("snapshotKept");
    QTest::newRow("eleven minutes") << "660"
                                    << "12" << true;
    QTest::newRow("three hours") << "10800"
                                 << "12" << true;
    QTest::newRow("two days, old versions dropped") << "172800"
                                                    << "1" << false;
}

void TestSync::pullResumesAfterAnyPause() {
    QFETCH(QString, later);
    QFETCH(QString, keepHours);
    QFETCH(bool, snapshotKept);
    ServerFixture paged({"--page-size", "2"});
    QVERIFY(paged.ok());
    const QString token = paged.pair("owner@shifa.example");
    QJsonArray services;
    for (int i = 0; i < 6; ++i)
        services.append(QJsonObject{{"id", ulid()}, {"name", QString("قبل %1").arg(i)}});
    push(paged, token, tables("cl_services", services));
    const Reply first = paged.get("/api/desktop/changes", token);
    QVERIFY(first.json["next"].isObject());
    // Another workstation changes a row of a later page.
    QJsonObject changed = services[5].toObject();
    changed.insert("name", "بعد");
    push(paged, token, tables("cl_services", {changed}));

    // The slow link comes back much later; meanwhile the server went on working.
    QVERIFY(paged.restart(
        {"--page-size", "2", "--clock-offset-seconds", later, "--keep-versions-hours", keepHours}));
    // A patient pushed after the first page is outside the snapshot. The resumed pages must not
    // contain it, and the following pull must.
    const QString other = ulid();
    push(paged, token, tables("cl_patients", {QJsonObject{{"id", other}, {"name", "مريض"}}}));
    QMap<QString, QString> seen;
    for (const QJsonValue& v : first.json["rows"].toObject()["cl_services"].toArray())
        seen.insert(v["id"].toString(), v["name"].toString());
    QJsonValue next = first.json["next"];
    // The "next" object was issued before the restart and must still be accepted, so resuming
    // cannot depend on anything the server held only in memory.
    while (next.isObject()) {
        const Reply r = paged.get(
            "/api/desktop/changes", token,
            QUrlQuery{{"resume", QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact)}});
        QCOMPARE(r.status, 200);
        for (const QJsonValue& v : r.json["rows"].toObject()["cl_services"].toArray())
            seen.insert(v["id"].toString(), v["name"].toString());
        QVERIFY(r.json["rows"].toObject()["cl_patients"].toArray().isEmpty());
        next = r.json["next"];
    }
    // With its old version kept, the changed row comes as it was when the pull began;
    // without, it waits for the next pull. Every other row came, unchanged.
    QMap<QString, QString> expected;
    for (const QJsonValue& v : services)
        expected.insert(v["id"].toString(), v["name"].toString());
    // If the old version is gone, the row has to be left out. Sending the new name would mix two
    // moments in one snapshot.
    if (!snapshotKept) expected.remove(changed["id"].toString());
    QCOMPARE(seen, expected);
    // In all three cases the next pull brings the changed row, so leaving it out above only delays
    // it.
    const QJsonObject following = paged.pullAll(token, first.json["cursor"].toString());
    QCOMPARE(idsOf(following, "cl_services"), QSet<QString>{changed["id"].toString()});
    QCOMPARE(findRow(following, "cl_services", changed["id"].toString())["name"].toString(),
             QString("بعد"));
    QCOMPARE(idsOf(following, "cl_patients"), QSet<QString>{other});

    // Only a snapshot the server's data has never reached must start again.
    QJsonObject future = first.json["next"].toObject();
    // The cursor is a decimal number, so adding 1000 names a state far ahead of anything stored.
    future.insert("snapshot", first.json["cursor"].toString().toLongLong() + 1000);
    const Reply restart =
        paged.get("/api/desktop/changes", token,
                  QUrlQuery{{"resume", QJsonDocument(future).toJson(QJsonDocument::Compact)}});
    // Status 409 with the reason "restart" tells the workstation to begin the pull anew, as
    // opposed to the 400 for a cursor that cannot be read.
    QCOMPARE(restart.status, 409);
    QCOMPARE(restart.json["reason"].toString(), QString("restart"));
}

void TestSync::filesUploadAndDownload() {
    const QString patient = newPatient(m_owner);
    const QString id = ulid(), big = ulid(), orphan = ulid();
    // Multiplying by 7 runs through all 256 byte values, zero included, so a step that treated the
    // file as text would damage it visibly.
    QByteArray content;
    for (int i = 0; i < 70000; ++i)
        content.append(char(i * 7));
    // One byte over 20 MiB, 20,971,521 bytes, so the refusal is tested right past the limit.
    const QByteArray tooBig(20 * 1024 * 1024 + 1, 'x');
    // Files travel in base64 under the id of their attachment row. The three cover a file with a
    // row, one with a row but too much content, and one without a row.
    const QJsonObject answer = push(
        *m_s, m_owner,
        {{"tables", QJsonObject{{"cl_attachments", QJsonArray{QJsonObject{{"id", id},
                                                                          {"patient_id", patient},
                                                                          {"title", "صورة"},
                                                                          {"mime", "image/png"},
                                                                          {"size", content.size()}},
                                                              QJsonObject{{"id", big},
                                                                          {"patient_id", patient},
                                                                          {"title", "كبير"}}}}}},
         {"files", QJsonObject{{id, QString::fromLatin1(content.toBase64())},
                               {big, QString::fromLatin1(tooBig.toBase64())},
                               {orphan, QString::fromLatin1(content.toBase64())}}}});
    QSet<QString> problems;
    for (const QJsonValue& p : answer["problems"].toArray())
        problems.insert(p["id"].toString() + ":" + p["reason"].toString());
    // Each problem concerns its own file only: the push is still answered with 200, and the good
    // file can be fetched below.
    QCOMPARE(problems, (QSet<QString>{big + ":too_large", orphan + ":no_row"}));

    const Reply got = m_s->get("/api/desktop/file/" + id, m_doctor);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.raw, content);
    QCOMPARE(got.header("Content-Type"), QByteArray("image/png"));
    QCOMPARE(m_s->get("/api/desktop/file/" + big, m_doctor).status, 404);
    QCOMPARE(m_s->get("/api/desktop/file/" + id, m_family).status, 404); // another workspace

    // Deleting the attachment removes its file.
    push(
        *m_s, m_owner,
        {{"deletions", QJsonArray{QJsonObject{{"table_name", "cl_attachments"}, {"row_id", id}}}}});
    // The same request succeeded before the deletion, so the 404 comes from the deletion and not
    // from a missing permission.
    QCOMPARE(m_s->get("/api/desktop/file/" + id, m_doctor).status, 404);
}

// The type is whatever the sender claimed, so only the types listed here as themselves are passed
// on; the others, and a missing one, are served as plain bytes.
void TestSync::filesAreServedAsDownloads_data() {
    QTest::addColumn<QString>("mime"); // as the pushing workstation wrote it; empty: none
    QTest::addColumn<QByteArray>("served");
    QTest::newRow("jpeg") << "image/jpeg" << QByteArray("image/jpeg");
    // The type is compared without its parameters and in lower case, and is served in that reduced
    // form.
    QTest::newRow("png with parameters") << "Image/PNG; charset=binary" << QByteArray("image/png");
    QTest::newRow("webp") << "image/webp" << QByteArray("image/webp");
    QTest::newRow("pdf") << "application/pdf" << QByteArray("application/pdf");
    QTest::newRow("html") << "text/html" << QByteArray("application/octet-stream");
    // An SVG is an image, but it can carry scripts, so it is not treated like the other picture
    // types.
    QTest::newRow("svg") << "image/svg+xml" << QByteArray("application/octet-stream");
    QTest::newRow("script") << "application/javascript" << QByteArray("application/octet-stream");
    QTest::newRow("none") << "" << QByteArray("application/octet-stream");
}

void TestSync::filesAreServedAsDownloads() {
    QFETCH(QString, mime);
    QFETCH(QByteArray, served);
    const QString patient = newPatient(m_owner);
    const QString id = ulid();
    // The same HTML is stored under each type, so the served type must follow from the row and
    // cannot come from looking at the content.
    const QByteArray content = "<html><script>alert(1)</script></html>";
    QJsonObject row{{"id", id}, {"patient_id", patient}, {"title", "ملف"}};
    // For the empty case the column is left out of the row instead of being sent as empty text.
    if (!mime.isEmpty()) row.insert("mime", mime);
    push(*m_s, m_owner,
         {{"tables", QJsonObject{{"cl_attachments", QJsonArray{row}}}},
          {"files", QJsonObject{{id, QString::fromLatin1(content.toBase64())}}}});
    const Reply got = m_s->get("/api/desktop/file/" + id, m_doctor);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.raw, content);
    QCOMPARE(got.header("Content-Type"), served);
    // Without this header a browser may guess the type from the bytes and find HTML in a file
    // labelled as an image.
    QCOMPARE(got.header("X-Content-Type-Options"), QByteArray("nosniff"));
    QVERIFY(got.header("Content-Disposition").startsWith("attachment"));
}

void TestSync::workspaceChangesMerge() {
    // The settings are sent with a single key. They must be merged key by key, since replacing the
    // whole object would lose slot_minutes.
    push(*m_s, m_owner,
         {{"tables",
           QJsonObject{{"cl_services", QJsonArray{QJsonObject{{"id", ulid()}, {"name", "x"}}}}}},
          {"workspace",
           QJsonObject{{"phone", "0933111222"}, {"settings", QJsonObject{{"hours", "كل يوم"}}}}}});
    const QJsonObject ws = m_s->pullAll(m_doctor)["workspace"].toObject();
    QCOMPARE(ws["phone"].toString(), QString("0933111222"));
    QCOMPARE(ws["settings"].toObject()["hours"].toString(), QString("كل يوم"));
    QVERIFY(ws["settings"].toObject()["slot_minutes"].toInt() >= 5); // other settings are kept
    // Reception may not change the workspace.
    const QJsonObject answer = push(
        *m_s, m_reception,
        {{"tables",
          QJsonObject{{"cl_services", QJsonArray{QJsonObject{{"id", ulid()}, {"name", "y"}}}}}},
         {"workspace", QJsonObject{{"phone", "0000"}}}});
    // The refusal of the workspace part is the first problem, so the service row in the same push
    // raised none before it.
    QCOMPARE(answer["problems"].toArray()[0].toObject()["reason"].toString(),
             QString("not_allowed"));
    QCOMPARE(m_s->pullAll(m_doctor)["workspace"].toObject()["phone"].toString(),
             QString("0933111222"));
}

void TestSync::balanceFollowsInvoicesAndPayments() {
    const QString patient = newPatient(m_owner);
    const QString invoice = ulid();
    push(*m_s, m_reception,
         {{"tables",
           QJsonObject{
               {"cl_patients",
                QJsonArray{QJsonObject{{"id", patient}, {"name", "مريض"}, {"balance", 999999}}}},
               {"cl_invoices",
                QJsonArray{QJsonObject{
                    {"id", invoice}, {"patient_id", patient}, {"total", 10000}, {"paid", 4000}}}},
               {"cl_payments", QJsonArray{QJsonObject{
                                   {"id", ulid()}, {"patient_id", patient}, {"amount", 1000}}}}}}});
    // The balance is what the invoice leaves open less the separate payment: 10000 - 4000 - 1000 =
    // 5000. The 999999 sent with the patient is ignored, as a workstation cannot set a balance.
    QCOMPARE(findRow(m_s->pullAll(m_owner), "cl_patients", patient)["balance"].toDouble(), 5000.0);
    push(*m_s, m_owner,
         {{"deletions",
           QJsonArray{QJsonObject{{"table_name", "cl_invoices"}, {"row_id", invoice}}}}});
    // With the invoice gone, its total and its paid part both stop counting, and only the payment
    // of 1000 remains, as a credit of -1000.
    QCOMPARE(findRow(m_s->pullAll(m_owner), "cl_patients", patient)["balance"].toDouble(), -1000.0);
}

void TestSync::drugCatalogue() {
    const QJsonObject first = m_s->pullAll(m_owner);
    const QJsonArray drugs = first["drugs"].toArray();
    QVERIFY(drugs.size() >= 300);
    QSet<QString> ids, generics;
    for (const QJsonValue& d : drugs) {
        ids.insert(d["id"].toString());
        generics.insert(d["generic_name"].toString());
        QVERIFY(!d["trade_name"].toString().isEmpty());
        QVERIFY(!d["form_label"].toString().isEmpty());
        // The range U+0600 to U+06FF is the Arabic block; one such letter is enough to show that
        // the name is not just a copy of the Latin one.
        QVERIFY(d["name_ar"].toString().contains(QRegularExpression("[\\x{0600}-\\x{06FF}]")));
    }
    // Equal counts mean that no id occurs twice in the catalogue.
    QCOMPARE(ids.size(), drugs.size());
    QVERIFY(generics.contains("Paracetamol") && generics.contains("Amoxicillin") &&
            generics.contains("Ibuprofen"));
    // An unchanged catalogue is not sent again to a workstation that pulls from its cursor.
    QCOMPARE(m_s->pullAll(m_owner, first["cursor"].toString())["drugs"].toArray().size(), 0);
}

void TestSync::workspacesAreSeparate() {
    const QString patient = newPatient(m_owner);
    // Both tokens belong to the same account, so the separation must follow the workspace the
    // workstation was paired with and not the person.
    const QJsonObject family = m_s->pullAll(m_family);
    QVERIFY(!idsOf(family, "cl_patients").contains(patient));
    QCOMPARE(family["workspace"].toObject()["slug"].toString(), QString("shifa-family"));
    QCOMPARE(family["account"].toObject()["modules"].toArray().size(), 0);
    const QJsonObject dental = m_s->pullAll(m_owner);
    QVERIFY(dental["account"].toObject()["modules"].toArray().contains("dental"));
    // Members are the people of the workspace, whether or not they have a paired workstation: the
    // tests pair three accounts here, but four are listed.
    QCOMPARE(dental["members"].toArray().size(), 4);
    for (const QJsonValue& m : dental["members"].toArray())
        for (const char* key : {"id", "name", "role", "permissions", "is_active"})
            QVERIFY(m.toObject().contains(key));
    QVERIFY(!dental["rates"].toArray().isEmpty());
}

// Creates a QCoreApplication, which gives an event loop without needing a display.
QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
