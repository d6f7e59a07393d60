// Notices with read marks, and signed single-use web links with the Arabic pages they
// open, over real HTTP against quorvel-server.
#include "server_fixture.h"

#include "clinic/letter/report_letter.h"
#include "test_support.h"

#include <QNetworkCookieJar>
#include <QThread>
#include <QtTest>

// Runs the desktop API and the clinic's web pages against one live server, started once with links
// that last two seconds and shared by most of the test functions. Link tests ask for a signed
// address through link() and then open it through the fixture, whose fetches carry the session
// from one page to the next. Rows pushed and notices marked in one function stay in the server for
// the functions after it, which Qt Test runs in the order they are declared. The test of the
// request's host starts a server of its own for each row.
class TestWeb final : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> m_s;
    // Tokens of the same owner, one for each workspace, so a refusal between them comes from the
    // workspace and not from the person.
    QString m_dental, m_family;

    // Returns an empty string when the reply carries no url, so a caller that leaves out status
    // can still tell a refusal by isEmpty().
    QString link(const QString& path, const QString& token, int* status = nullptr) {
        const Reply r = m_s->post("/api/desktop/web-link", {{"path", path}}, token);
        if (status) *status = r.status;
        return r.json["url"].toString();
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_s.reset(); }
    // Qt Test forgets the failing pattern after each test function, so it is set again here,
    // before every function and data row.
    void init() { testsupport::failOnWarnings(); }

    void noticesAndReadMarks();
    void webLinksAreSingleUse();
    void webLinksStayInTheirWorkspace_data();
    void webLinksStayInTheirWorkspace();
    void expiredLinksAreRefused();
    void linksNeverTakeTheRequestsHost_data();
    void linksNeverTakeTheRequestsHost();
    void reportPageShowsTheStoredReport();
    void reportLinksAreChecked_data();
    void reportLinksAreChecked();
};

void TestWeb::initTestCase() {
    // Two seconds let the expiry tests sleep only three, but every other test must open its link
    // within two seconds of asking for it.
    m_s = std::make_unique<ServerFixture>(QStringList{"--link-seconds", "2"});
    QVERIFY(m_s->ok());
    m_dental = m_s->pair("owner@shifa.example");
    m_family = m_s->pair("owner@shifa.example", "shifa-family");
}

// The steps build on one another and start from a workspace where nothing has been read: one
// notice is marked, then all, then a new one arrives.
void TestWeb::noticesAndReadMarks() {
    Reply r = m_s->get("/api/desktop/notices", m_dental);
    QCOMPARE(r.status, 200);
    const QJsonArray dental = r.json["notices"].toArray();
    // Also keeps dental[0] below in range, and leaves notices that must stay unread when the first
    // is marked.
    QVERIFY(dental.size() >= 3);
    QCOMPARE(r.json["unread"].toInt(), dental.size());
    for (const QJsonValue& n : dental)
        for (const char* key : {"id", "title", "body", "kind", "read", "at"})
            QVERIFY2(n.toObject().contains(key), key);
    // A notice for one workspace is not shown to the other.
    const int family = m_s->get("/api/desktop/notices", m_family).json["notices"].toArray().size();
    QVERIFY(family < dental.size());

    const QString first = dental[0].toObject()["id"].toString();
    QCOMPARE(m_s->post("/api/desktop/notices/read", {{"id", first}}, m_dental).status, 200);
    r = m_s->get("/api/desktop/notices", m_dental);
    QCOMPARE(r.json["unread"].toInt(), dental.size() - 1);
    // Checks both directions: the marked notice is read and the others are not. With three
    // notices, the unread count is two.
    for (const QJsonValue& n : r.json["notices"].toArray())
        QCOMPARE(n["read"].toBool(), n["id"].toString() == first);
    // Read marks belong to the workspace: the other one still sees its notices unread.
    QCOMPARE(m_s->get("/api/desktop/notices", m_family).json["unread"].toInt(), family);

    QCOMPARE(m_s->post("/api/desktop/notices/read", {{"id", "999999"}}, m_dental).status, 404);
    // A body without an id marks all the workspace's notices read, which takes the count to 0.
    QCOMPARE(m_s->post("/api/desktop/notices/read", {}, m_dental).status, 200);
    QCOMPARE(m_s->get("/api/desktop/notices", m_dental).json["unread"].toInt(), 0);

    // A new notice arrives unread.
    m_s->admin(
        {"add-notice", "--title", "موعد جديد", "--kind", "patient", "--workspace", "shifa-dental"});
    r = m_s->get("/api/desktop/notices", m_dental);
    // Exactly 1 only because the step before left nothing unread. The new notice is expected at
    // the head of the list.
    QCOMPARE(r.json["unread"].toInt(), 1);
    QCOMPARE(r.json["notices"].toArray()[0].toObject()["title"].toString(), QString("موعد جديد"));
}

void TestWeb::webLinksAreSingleUse() {
    const QString url = link("/clinic/shifa-dental/reports", m_dental);
    QVERIFY(url.startsWith(m_s->base() + "/clinic/shifa-dental/reports?"));
    ServerFixture& s = *m_s;
    // This first fetch uses the link up and leaves the fixture with the session that the staff
    // page below relies on.
    Reply page = s.fetch(url);
    QCOMPARE(page.status, 200);
    QVERIFY(page.raw.contains("dir=\"rtl\""));
    QVERIFY(page.raw.contains("lang=\"ar\""));
    QVERIFY(QString::fromUtf8(page.raw).contains("الدخل والتقارير"));

    // The same link a second time is refused, even by the browser that opened it.
    QCOMPARE(s.fetch(url).status, 403);
    // A separate manager has its own empty cookie jar, so its requests carry no session from the
    // fixture.
    QNetworkAccessManager fresh;
    QNetworkReply* reply = fresh.get(QNetworkRequest(QUrl(url)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    reply->deleteLater();

    // The browser that opened it may follow the page's own links in that workspace...
    page = s.fetch(s.base() + "/clinic/shifa-dental/staff");
    // The address has no link parameter, so it is the session that admits it. The owner's e-mail
    // shows that the staff page itself came back.
    QCOMPARE(page.status, 200);
    QVERIFY(QString::fromUtf8(page.raw).contains("owner@shifa.example"));
    // ...but not another workspace's pages.
    QCOMPARE(s.fetch(s.base() + "/clinic/shifa-family/staff").status, 403);
    // A page without a link or session is refused.
    QNetworkReply* bare = fresh.get(QNetworkRequest(QUrl(s.base() + "/clinic/shifa-dental")));
    QSignalSpy bareDone(bare, &QNetworkReply::finished);
    QVERIFY(bareDone.wait(10000));
    QCOMPARE(bare->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);
    bare->deleteLater();
}

// The status is the one expected when asking for the link, not when opening it.
void TestWeb::webLinksStayInTheirWorkspace_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("own module") << "/clinic/shifa-dental/lab-work" << 200;
    QTest::newRow("own home") << "/clinic/shifa-dental" << 200;
    QTest::newRow("other workspace") << "/clinic/shifa-family/reports" << 422;
    QTest::newRow("outside the clinic") << "/api/desktop/changes" << 422;
    // Starts with the workspace's own prefix but resolves to /x, so comparing prefixes alone would
    // let it through.
    QTest::newRow("climbing up") << "/clinic/shifa-dental/../../x" << 422;
    // A well-formed report address that matches no report: 404, where a path outside the workspace
    // gives 422.
    QTest::newRow("unknown report") << "/clinic-report/01j9zzzzzzzzzzzzzzzzzzzzzz" << 404;
    // The accepted home address plus a line feed. A pattern ending in $ can match before a final
    // newline, so this row needs its own check.
    QTest::newRow("trailing newline") << "/clinic/shifa-dental\n" << 400;
    QTest::newRow("carriage return inside") << "/clinic/shifa-dental\r/reports" << 400;
    QTest::newRow("report id and newline") << "/clinic-report/01j9zzzzzzzzzzzzzzzzzzzzzz\n" << 400;
}

void TestWeb::webLinksStayInTheirWorkspace() {
    QFETCH(QString, path);
    QFETCH(int, status);
    int got = 0;
    const QString url = link(path, m_dental, &got);
    QCOMPARE(got, status);
    // A url comes back exactly when the status is 200; a refusal must not hand one out.
    QCOMPARE(url.isEmpty(), status != 200);
    if (status == 200) QCOMPARE(m_s->fetch(url).status, 200);
}

void TestWeb::expiredLinksAreRefused() {
    const QString url = link("/clinic/shifa-dental/expenses", m_dental);
    // Without this check a failed request would pass for an expired link. The link is not opened
    // before the sleep either, so the 403 can only come from its age.
    QVERIFY(!url.isEmpty());
    QThread::sleep(3); // the server here gives links two seconds
    QCOMPARE(m_s->fetch(url).status, 403);
}

void TestWeb::linksNeverTakeTheRequestsHost_data() {
    QTest::addColumn<QStringList>("serveArgs");
    QTest::addColumn<QString>("base"); // empty: the listening address
    QTest::newRow("listening address") << QStringList{} << QString();
    // The option ends in a slash and the expected base does not: a server that simply joined the
    // two would give "//clinic" and fail the comparison.
    QTest::newRow("public address")
        << QStringList{"--public-url", "https://clinic.example/"} << "https://clinic.example";
}

void TestWeb::linksNeverTakeTheRequestsHost() {
    QFETCH(QStringList, serveArgs);
    QFETCH(QString, base);
    ServerFixture s(serveArgs);
    QVERIFY(s.ok());
    // The listening address is known only once the server has started, so the data row leaves it
    // empty.
    if (base.isEmpty()) base = s.base();
    const QString token = s.pair("owner@shifa.example");
    const QByteArray body = R"({"path":"/clinic/shifa-dental/reports"})";
    // Written out by hand so that the Host header can differ from the address connected to.
    // Content-Length counts the bytes of body and must follow any change to it.
    const Reply link =
        s.raw("POST /api/desktop/web-link HTTP/1.1\r\nHost: evil.example\r\n"
              "Authorization: Bearer " +
              token.toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QCOMPARE(link.status, 200);
    QVERIFY2(link.json["url"].toString().startsWith(base + "/clinic/shifa-dental/reports?link="),
             qPrintable(link.json["url"].toString()));
    // The same rule for the installer's address, here without a token and with a port in the Host
    // header.
    const Reply latest = s.raw("GET /api/desktop/latest HTTP/1.1\r\nHost: evil.example:666\r\n"
                               "Connection: close\r\n\r\n");
    QCOMPARE(latest.status, 200);
    const QString installer = latest.json["apps"]["clinic"]["url"].toString();
    QVERIFY2(installer.startsWith(base + "/downloads/"), qPrintable(installer));
}

// The page of a report reads as the letter the workstation prints (the same paragraphs,
// "3 أيام" for three days of rest), under the clinic's letterhead, set in the documents'
// typeface served by the server, with no print button of its own.
void TestWeb::reportPageShowsTheStoredReport() {
    // Fresh ids keep these rows apart from those other tests push to the same server.
    const QString patient = ulid(), report = ulid();
    const Reply pushed = m_s->post(
        "/api/desktop/push",
        {{"tables",
          QJsonObject{
              {"cl_patients",
               QJsonArray{QJsonObject{
                   {"id", patient}, {"name", "هند الأحمد"}, {"gender", "f"}, {"file_no", 31}}}},
              {"cl_medical_reports", QJsonArray{QJsonObject{{"id", report},
                                                            {"patient_id", patient},
                                                            {"number", 4},
                                                            {"kind", "sick_leave"},
                                                            {"seen_on", "2025-03-02"},
                                                            {"rest_days", 3},
                                                            {"rest_from", "2025-03-02"},
                                                            {"body", "التهاب لوزات حاد"}}}}}}},
        m_dental);
    QCOMPARE(pushed.status, 200);
    const QString url = link("/clinic-report/" + report, m_dental);
    QVERIFY(!url.isEmpty());
    const Reply page = m_s->fetch(url);
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.raw);
    for (const char* text : {"تقرير إجازة مرضية", "هند الأحمد", "التهاب لوزات حاد", "المريضة",
                             "عيادة الشفاء لطب الأسنان", "راحة مدتها 3 أيام", "التوقيع والختم:"})
        QVERIFY2(html.contains(QString::fromUtf8(text)), text);
    // Built in this process from the same values that were pushed, so the page and the printed
    // letter cannot drift apart unnoticed. A field changed in the push must change here too.
    const QStringList paragraphs = ReportWork::letter({{"kind", "sick_leave"},
                                                       {"seen_on", "2025-03-02"},
                                                       {"rest_days", 3},
                                                       {"rest_from", "2025-03-02"},
                                                       {"body", "التهاب لوزات حاد"}},
                                                      {{"name", "هند الأحمد"}, {"gender", "f"}});
    // Checked before the loop, which would pass on an empty list.
    QCOMPARE(paragraphs.size(), 4);
    for (const QString& paragraph : paragraphs)
        QVERIFY2(html.contains(QStringLiteral("<p>") + paragraph.toHtmlEscaped() +
                               QStringLiteral("</p>")),
                 qPrintable(paragraph));
    QVERIFY(!html.contains(QStringLiteral("<button")));
    QVERIFY(html.contains(QStringLiteral("/assets/fonts/IBMPlexSansArabic-Regular.ttf")));
    const Reply font = m_s->fetch(m_s->base() + "/assets/fonts/IBMPlexSansArabic-Regular.ttf");
    QCOMPARE(font.status, 200);
    QCOMPARE(font.header("Content-Type"), QByteArray("font/ttf"));
    QVERIFY(font.raw.size() > 100000);
    QCOMPARE(m_s->fetch(m_s->base() + "/assets/fonts/Missing.ttf").status, 404);
    // The other workspace cannot ask for it.
    int status = 0;
    // The report exists and the owner is the same, yet the answer is 404, just as for an unknown
    // id.
    link("/clinic-report/" + report, m_family, &status);
    QCOMPARE(status, 404);
}

void TestWeb::reportLinksAreChecked_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("signature altered") << "altered";
    QTest::newRow("signature cut short") << "short";
    QTest::newRow("signature of another report") << "other";
    QTest::newRow("expired") << "expired";
}

// A report page opens only with the link the server signed for that very report, unaltered and
// in time; a refused attempt does not use the genuine link up.
void TestWeb::reportLinksAreChecked() {
    QFETCH(QString, change);
    // The second report is really stored, so the refusal in the "other" row is about the signature
    // and not a missing report.
    const QString patient = ulid(), report = ulid(), other = ulid();
    QJsonArray reports;
    for (const QString& id : {report, other})
        reports.append(
            QJsonObject{{"id", id}, {"patient_id", patient}, {"number", 7}, {"kind", "report"}});
    QCOMPARE(
        m_s->post("/api/desktop/push",
                  {{"tables", QJsonObject{{"cl_patients", QJsonArray{QJsonObject{{"id", patient},
                                                                                 {"name", "سليم"},
                                                                                 {"file_no", 40}}}},
                                          {"cl_medical_reports", reports}}}},
                  m_dental)
            .status,
        200);
    const QString genuine = link("/clinic-report/" + report, m_dental);
    QVERIFY(genuine.contains("?link="));
    const QString token = genuine.section("?link=", 1);
    // Keeps index 4, altered below, inside the token.
    QVERIFY(token.size() > 8);
    QString tried = genuine;
    if (change == "altered") {
        QString forged = token;
        // Always yields a different character: an A becomes B, anything else becomes A.
        forged[4] = forged[4] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        tried = genuine.section("?link=", 0, 0) + "?link=" + forged;
    } else if (change == "short") {
        // The token ends the address, so this drops its last character.
        tried.chop(1);
    } else if (change == "other") {
        tried = m_s->base() + "/clinic-report/" + other + "?link=" + token;
    } else if (change == "expired") {
        QThread::sleep(3); // the server here gives links two seconds
    }
    QCOMPARE(m_s->fetch(tried).status, 403);
    // The expired row is left out because there the tried address is the genuine one, already too
    // old.
    if (change != "expired") QCOMPARE(m_s->fetch(genuine).status, 200);
}

// No widgets are needed, but the network replies and signal spies need the event loop of the core
// application this creates.
QTEST_GUILESS_MAIN(TestWeb)
#include "tst_web.moc"
