// Pushes with hostile or broken rows through the real server: one bad row beside good ones
// is refused alone and reported in "problems" while the good ones are stored; numbers
// people see beyond the exact range of JSON numbers cannot make renumbering duplicate,
// drop or revive rows. Bodies are written as raw bytes so they can hold what a JSON
// library would never produce (invalid UTF-8, integers above 2^53).
#include "server_fixture.h"
#include "test_support.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>
#include <QtTest>

namespace {

// Assembles push bodies by joining raw bytes, posts them to a running server, then pulls as a
// device would to see what was kept. The first two tests share one server and one paired device,
// so each notes the pull cursor before pushing and judges only what changed after it. The
// numbering test starts its own server, because it reads the whole table. Every push passes
// through this function, which spins a local event loop until the reply finishes or 60 seconds
// pass; a request with no response by then reads as status 0 and fails the caller's check.
Reply postRaw(QNetworkAccessManager& net, ServerFixture& s, const QByteArray& body,
              const QString& token) {
    QNetworkRequest req(QUrl(s.base() + "/api/desktop/push"));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = net.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.json = QJsonDocument::fromJson(r.raw).object();
    reply->deleteLater();
    return r;
}

// Takes an object or a list; any other value comes out as an empty list. Compact output has no
// trailing newline, so the last byte is the closing bracket, which badRowBesideGoodOnes relies on
// when it inserts a row.
QByteArray compactJson(const QJsonValue& v) {
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                        : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

// Parent tables sit under "rows" and child tables under "children", so the group has to match the
// table. An absent table gives an empty set, and repeated ids fold into one.
QSet<QString> idsOf(const QJsonObject& pulled, const QString& table, const char* group = "rows") {
    QSet<QString> out;
    for (const QJsonValue& v : pulled[group].toObject()[table].toArray())
        out.insert(v["id"].toString());
    return out;
}

QString problemText(const QJsonValue& p) {
    return QString::fromUtf8(QJsonDocument(p.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

class TestPushFaults final : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> m_s;
    // Token of the device paired in initTestCase, valid for the shared server;
    // bigNumbersCannotCascade pairs again with its own.
    QString m_owner;
    QNetworkAccessManager m_net;

    // This member hides the free function of the same name inside the class, so the leading :: is
    // needed to reach it.
    Reply postRaw(ServerFixture& s, const QByteArray& body, const QString& token) {
        return ::postRaw(m_net, s, body, token);
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_s.reset(); }
    void init() { testsupport::failOnWarnings(); }

    void badRowBesideGoodOnes_data();
    void badRowBesideGoodOnes();
    void malformedBodyStoresNothing_data();
    void malformedBodyStoresNothing();
    void bigNumbersCannotCascade();
};

// Qt Test skips the test functions when a check fails here, so they can use the server and token
// without testing them again.
void TestPushFaults::initTestCase() {
    m_s = std::make_unique<ServerFixture>();
    QVERIFY(m_s->ok());
    m_owner = m_s->pair("owner@shifa.example");
    QVERIFY(!m_owner.isEmpty());
}

void TestPushFaults::badRowBesideGoodOnes_data() {
    // Where the bad row goes ("tables", "children" under a good invoice, or "files" for a
    // good attachment row), its table, its raw JSON (%ID% becomes a fresh ULID), and the
    // problem expected: reason, column, and whether the id is echoed.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("echoed"); // the id in the answer: "%ID%", literal text or null

    // A quoted string of 300 KiB makes one row too large while its JSON stays valid. The refusal
    // concerns the row as a whole, so no column is expected.
    const QByteArray big = "\"" + QByteArray(300 * 1024, 'x') + "\"";
    // Fills in the common case: a row in "tables", no column, and the fresh id echoed.
    // row("cl_patients", json, "too_large") therefore expects an empty column and "%ID%". Cases
    // for "children" and "files" spell out all six values instead.
    const auto row = [](const char* table, const QByteArray& json, const char* reason,
                        const char* column = "", const char* echoed = "%ID%") {
        return std::tuple{QString("tables"), QString(table),  json,
                          QString(reason),   QString(column), QString(echoed)};
    };
    const QList<
        std::pair<const char*, std::tuple<QString, QString, QByteArray, QString, QString, QString>>>
        cases{
            {"id not a ULID",
             row("cl_patients", R"({"id":"NOT-A-ULID","name":"x"})", "bad_id", "", "NOT-A-ULID")},
            {"id in capitals",
             row("cl_patients", R"({"id":"01J9ZZZZZZZZZZZZZZZZZZZZZZ","name":"x"})", "bad_id", "",
                 "01J9ZZZZZZZZZZZZZZZZZZZZZZ")},
            {"id missing", row("cl_patients", R"({"name":"x"})", "bad_id", "", "")},
            {"id a number", row("cl_appointments", R"({"id":12})", "bad_id", "", "")},
            {"invalid UTF-8",
             row("cl_patients", "{\"id\":\"%ID%\",\"name\":\"a\xff\xfe\"}", "bad_text", "name")},
            {"overlong UTF-8",
             row("cl_patients", "{\"id\":\"%ID%\",\"notes\":\"\xc0\xaf\"}", "bad_text", "notes")},
            {"UTF-8 surrogate", row("cl_patients", "{\"id\":\"%ID%\",\"notes\":\"\xed\xa0\x80\"}",
                                    "bad_text", "notes")},
            {"unpaired surrogate escape",
             row("cl_patients", R"({"id":"%ID%","name":"\ud800x"})", "bad_text", "name")},
            {"raw control character",
             row("cl_patients", "{\"id\":\"%ID%\",\"name\":\"a\x01b\"}", "bad_text", "name")},
            {"bad escape",
             row("cl_services", R"({"id":"%ID%","name":"a\qb"})", "bad_text", "name")},
            {"invalid UTF-8 in a nested value",
             row("cl_visits", "{\"id\":\"%ID%\",\"vitals\":{\"bp\":[\"\xff\"]}}", "bad_text",
                 "vitals")},
            {"oversized row",
             row("cl_patients", "{\"id\":\"%ID%\",\"notes\":" + big + "}", "too_large")},
            {"file number 2^53", row("cl_patients", R"({"id":"%ID%","file_no":9007199254740992})",
                                     "bad_number", "file_no")},
            {"file number 2^53+1", row("cl_patients", R"({"id":"%ID%","file_no":9007199254740993})",
                                       "bad_number", "file_no")},
            {"file number 1e19",
             row("cl_patients", R"({"id":"%ID%","file_no":1e19})", "bad_number", "file_no")},
            {"file number 10^12", row("cl_patients", R"({"id":"%ID%","file_no":1000000000000})",
                                      "bad_number", "file_no")},
            {"file number zero",
             row("cl_patients", R"({"id":"%ID%","file_no":0})", "bad_number", "file_no")},
            {"file number with a fraction",
             row("cl_patients", R"({"id":"%ID%","file_no":2.5})", "bad_number", "file_no")},
            {"file number as words",
             row("cl_patients", R"({"id":"%ID%","file_no":"ten"})", "bad_number", "file_no")},
            {"negative invoice number",
             row("cl_invoices", R"({"id":"%ID%","number":-4})", "bad_number", "number")},
            {"prescription number past 2^63",
             row("cl_prescriptions", R"({"id":"%ID%","number":99999999999999999999})", "bad_number",
                 "number")},
            {"amount beyond a double",
             row("cl_payments", R"({"id":"%ID%","amount":1e400})", "bad_number", "amount")},
            {"malformed number",
             row("cl_payments", R"({"id":"%ID%","amount":01})", "bad_number", "amount")},
            {"child without its parent key",
             {"children", "cl_invoice_lines", R"({"id":"%ID%","name":"x"})", "no_parent",
              "invoice_id", "%ID%"}},
            {"child of a row not pushed",
             {"children", "cl_invoice_lines",
              R"({"id":"%ID%","invoice_id":"01j9zzzzzzzzzzzzzzzzzzzzzz"})", "no_parent", "",
              "%ID%"}},
            {"child with invalid UTF-8",
             {"children", "cl_invoice_lines",
              "{\"id\":\"%ID%\",\"invoice_id\":\"%PARENT%\","
              "\"name\":\"\xff\"}",
              "bad_text", "name", "%ID%"}},
            {"file not Base64",
             {"files", "cl_attachments", R"("@@not base64@@")", "bad_file", "", "%ID%"}},
            {"file not text", {"files", "cl_attachments", "42", "bad_file", "", "%ID%"}},
        };
    // The tuple's order is the order of the columns declared above; swapping two texts would still
    // compile and only mislabel the data.
    for (const auto& [name, c] : cases) {
        const auto& [section, table, json, why, column, echoed] = c;
        QTest::newRow(name) << section << table << json << why << column << echoed;
    }
}

void TestPushFaults::badRowBesideGoodOnes() {
    QFETCH(QString, section);
    QFETCH(QString, table);
    QFETCH(QByteArray, row);
    QFETCH(QString, reason);
    QFETCH(QString, column);
    QFETCH(QString, echoed);
    // Earlier data rows have already stored patients and invoices on this server; pulling from
    // here on keeps them out of the exact comparisons below.
    const QString since = m_s->pullAll(m_owner)["cursor"].toString();

    QJsonArray patients;
    QSet<QString> good;
    for (int i = 0; i < 10; ++i) {
        const QString id = ulid();
        good.insert(id);
        // The Arabic names put valid multi-byte text beside the broken bytes, so refusing whatever
        // is not ASCII would fail the test.
        patients.append(QJsonObject{{"id", id}, {"name", QString("مريض %1").arg(i)}});
    }
    const QString badId = ulid();
    const QString parentId = ulid();
    const QString patientId = patients[0].toObject()["id"].toString();
    const QJsonObject invoice{{"id", parentId}, {"patient_id", patientId}, {"total", 100}};
    const QJsonObject line{{"id", ulid()}, {"invoice_id", parentId}, {"name", "بند"}};
    // Carries badId because "files" is keyed by the attachment's id: the row itself is good and
    // only its file content is bad.
    const QJsonObject attachment{{"id", badId}, {"patient_id", patientId}, {"title", "x"}};
    // Cases with a literal id, such as NOT-A-ULID, hold no placeholder and pass through unchanged.
    row.replace("%ID%", badId.toUtf8()).replace("%PARENT%", parentId.toUtf8());

    QByteArray body = R"({"tables":{"cl_patients":)" + compactJson(patients);
    // The body still ends with the patients' closing bracket, so inserting one byte before the end
    // turns [a,b] into [a,b,bad]. Another table gets a list of its own holding just the bad row.
    if (section == "tables" && table == "cl_patients")
        body.insert(body.size() - 1, "," + row);
    else if (section == "tables")
        body += ",\"" + table.toUtf8() + "\":[" + row + "]";
    // Sends a good invoice and a good line along with the bad line, so a refusal can be put down
    // to the bad line and not to a missing parent.
    if (section == "children")
        body += R"(,"cl_invoices":[)" + compactJson(invoice) + "]},\"children\":{\"" +
                table.toUtf8() + "\":[" + compactJson(line) + "," + row + "]}}";
    else if (section == "files")
        body += R"(,"cl_attachments":[)" + compactJson(attachment) + "]},\"files\":{\"" +
                badId.toUtf8() + "\":" + row + "}}";
    else
        body += "}}";

    const Reply r = postRaw(*m_s, body, m_owner);
    QCOMPARE(r.status, 200);
    const QJsonArray problems = r.json["problems"].toArray();
    // Exactly one problem: a good row reported as well would fail here. The answer is cut to 2000
    // bytes to keep the failure message readable.
    QVERIFY2(problems.size() == 1, r.raw.left(2000).constData());
    const QJsonObject p = problems[0].toObject();
    QCOMPARE(p["table"].toString(), table);
    QCOMPARE(p["reason"].toString(), reason);
    QCOMPARE(p["column"].toString(), column);
    QVERIFY2(p.contains("id"), qPrintable(problemText(p)));
    // An id that is missing or not text comes back as null, but the key itself must be there, as
    // checked just above.
    if (echoed.isEmpty())
        QVERIFY2(p["id"].isNull(), qPrintable(problemText(p)));
    else
        QCOMPARE(p["id"].toString(), echoed == "%ID%" ? badId : echoed);

    // The good rows are stored and reach another pull; the bad one is not stored.
    const QJsonObject pulled = m_s->pullAll(m_owner, since);
    // badId is taken out because the next check reports it by name. A row stored under any other
    // id, such as NOT-A-ULID or one made up for a row without an id, stays in the set and breaks
    // the equality.
    QCOMPARE(idsOf(pulled, "cl_patients") - QSet<QString>{badId}, good);
    if (section == "tables") QVERIFY(!idsOf(pulled, table).contains(badId));
    if (section == "children") {
        // Exact sets: the invoice must survive the refusal of its bad line, and the good line must
        // be the sole child stored.
        QCOMPARE(idsOf(pulled, "cl_invoices"), QSet<QString>{parentId});
        QCOMPARE(idsOf(pulled, table, "children"), QSet<QString>{line["id"].toString()});
    }
    if (section == "files") {
        QCOMPARE(idsOf(pulled, "cl_attachments"), QSet<QString>{badId}); // the row is stored
        QCOMPARE(m_s->get("/api/desktop/file/" + badId, m_owner).status, 404);
    }
}

void TestPushFaults::malformedBodyStoresNothing_data() {
    QTest::addColumn<QByteArray>("tail"); // follows {"tables":{"cl_patients":[<good row>]}
    QTest::newRow("not JSON") << QByteArray("}, nonsense");
    // The test appends one more closing brace, which closes "children" and leaves the body itself
    // open.
    QTest::newRow("cut short") << QByteArray("}, \"children\":{");
    // From here on most tails are well-formed JSON of the wrong shape: this one closes "tables"
    // and the appended brace closes the body.
    QTest::newRow("rows not a list") << QByteArray(R"(,"cl_payments":{"id":"x"}})");
    QTest::newRow("row not an object") << QByteArray(R"(,"cl_payments":["row"]})");
    QTest::newRow("children not an object") << QByteArray(R"(},"children":[])");
    QTest::newRow("files not an object") << QByteArray(R"(},"files":"x")");
    QTest::newRow("deletion not an object") << QByteArray(R"(},"deletions":[1])");
    // Broken bytes in a value cost just that row; in a table name they refuse the whole push.
    QTest::newRow("table name not UTF-8") << QByteArray(",\"cl_\xff\":[]}");
    // The brackets balance, so depth is the sole fault.
    QTest::newRow("nested too deep")
        << QByteArray(R"(},"workspace":)") + QByteArray(100, '[') + QByteArray(100, ']');
}

// The good patient comes before the broken part, so a server that stored rows while still reading
// would be caught. An unchanged cursor shows that nothing was stored, whatever the table.
void TestPushFaults::malformedBodyStoresNothing() {
    QFETCH(QByteArray, tail);
    const QString since = m_s->pullAll(m_owner)["cursor"].toString();
    const QString id = ulid();
    const QByteArray body =
        R"({"tables":{"cl_patients":[{"id":")" + id.toUtf8() + R"(","name":"x"}])" + tail + "}";
    const Reply r = postRaw(*m_s, body, m_owner);
    QCOMPARE(r.status, 400);
    QVERIFY(!r.json["message"].toString().isEmpty());
    QCOMPARE(m_s->pullAll(m_owner)["cursor"].toString(), since);
}

void TestPushFaults::bigNumbersCannotCascade() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString token = s.pair("owner@shifa.example");
    // The number is pasted in as bytes, so 9007199254740993 reaches the server digit for digit; a
    // QJsonValue holding a double would round it to ...992.
    const auto patient = [](const QString& id, const QByteArray& fileNo) {
        return R"({"id":")" + id.toUtf8() + R"(","name":"م","file_no":)" + fileNo + "}";
    };
    // The extra part lands after "tables" is closed and inside the body, so it must bring its own
    // leading comma.
    const auto pushRows = [&](const QList<QByteArray>& rows, const QByteArray& extra = {}) {
        return postRaw(s, R"({"tables":{"cl_patients":[)" + rows.join(',') + "]}" + extra + "}",
                       token);
    };

    // Twenty patients numbered 1..20; then 3 and 4 are deleted.
    QStringList first;
    QList<QByteArray> firstRows;
    // first[i - 1] holds number i, which is why the deletions below use first[2] and first[3] for
    // patients 3 and 4.
    for (int i = 1; i <= 20; ++i) {
        first << ulid();
        firstRows << patient(first.last(), QByteArray::number(i));
    }
    QCOMPARE(pushRows(firstRows).status, 200);
    const QByteArray deletions =
        R"(,"deletions":[{"table_name":"cl_patients","row_id":")" + first[2].toUtf8() +
        R"("},{"table_name":"cl_patients","row_id":")" + first[3].toUtf8() + R"("}])";
    QCOMPARE(pushRows({patient(first[0], "1")}, deletions).status, 200);

    // Numbers a double cannot tell apart, numbers beyond any sane range, and duplicates of
    // each other, of live rows, of deleted rows and of the top of the range.
    const QList<QByteArray> numbers{"9007199254740992",
                                    "9007199254740993",
                                    "1e19",
                                    "1e19",
                                    "18446744073709551616",
                                    "5",
                                    "5",
                                    "5",
                                    "20",
                                    "3",
                                    "4",
                                    "999999999999",
                                    "999999999999",
                                    "\"9007199254740993\"",
                                    "9007199254740992.0"};
    // wild[i] asks for numbers[i]. The checks below pick rows by position, so a number added in
    // the middle of the list shifts those indexes.
    QStringList wild;
    QList<QByteArray> wildRows;
    for (const QByteArray& n : numbers) {
        wild << ulid();
        wildRows << patient(wild.last(), n);
    }
    // Starts with the 18 live patients, 20 less the two deleted. The 8 wild rows that are not
    // refused join later, making 26.
    QSet<QString> accepted(first.cbegin(), first.cend());
    accepted -= QSet<QString>{first[2], first[3]};
    QSet<QString> refused;
    for (int round = 0; round < 2; ++round) { // the same push again changes nothing
        const Reply r = pushRows(wildRows);
        QCOMPARE(r.status, 200);
        // Cleared each round, so the second push has to refuse the same rows by itself.
        refused.clear();
        for (const QJsonValue& p : r.json["problems"].toArray()) {
            QCOMPARE(p["reason"].toString(), QString("bad_number"));
            refused.insert(p["id"].toString());
        }
        // Writing the number as text (wild[13]) or with .0 (wild[14]) gives no way past the limit.
        // 999999999999 is the highest number accepted, as 10^12 is refused in the cases above.
        QCOMPARE(refused,
                 (QSet<QString>{wild[0], wild[1], wild[2], wild[3], wild[4], wild[13], wild[14]}));
        for (const QJsonValue& n : r.json["renumbered"].toArray()) {
            // Two rows ask for 999999999999. Moving the loser to the next number up would give
            // 10^12, which is out of range, so it has to land elsewhere.
            QVERIFY(n["number"].toDouble() >= 1);
            QVERIFY(n["number"].toDouble() <= 999999999999.0);
        }
    }
    for (const QString& id : wild)
        if (!refused.contains(id)) accepted.insert(id);

    // Every accepted row is current exactly once with a number of its own; deleted and
    // refused rows stay away.
    const QJsonObject pulled = s.pullAll(token);
    QMap<qint64, QString> holders;
    int count = 0;
    for (const QJsonValue& v : pulled["rows"].toObject()["cl_patients"].toArray()) {
        ++count;
        const qint64 number = qint64(v["file_no"].toDouble());
        // Checked before the insert, which would silently replace the earlier holder.
        QVERIFY2(!holders.contains(number), qPrintable(QString("duplicate %1").arg(number)));
        holders.insert(number, v["id"].toString());
    }
    // Counts rows, not ids: a patient pulled twice under two numbers would fold into one id in the
    // set comparison below but still shows here.
    QCOMPARE(count, accepted.size());
    QCOMPARE(QSet<QString>(holders.cbegin(), holders.cend()), accepted);
    QCOMPARE(holders.value(1), first[0]); // live rows keep their numbers
    // wild[8] asked for 20 as well and had to give way to the patient already holding it.
    QCOMPARE(holders.value(20), first[19]);
    // wild[11] precedes wild[12] in the push and must still hold the number after the second
    // round.
    QCOMPARE(holders.value(999999999999), wild[11]); // the first to take the top keeps it
    // wild[9] and wild[10] asked for the numbers of these two deleted patients, which must not
    // bring them back.
    QVERIFY(!idsOf(pulled, "cl_patients").contains(first[2]));
    QVERIFY(!idsOf(pulled, "cl_patients").contains(first[3]));
}

QTEST_GUILESS_MAIN(TestPushFaults)
#include "tst_push_faults.moc"
