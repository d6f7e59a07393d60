// The account side of quorvel-server over real HTTP: the demo seed, pairing,
// verification, unpairing, throttling, the contact number, the update manifest with its
// installer, attachment id checks and the shape of server errors.
#include "server_fixture.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

class TestAccounts final : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerFixture> m_shared; // for the table-driven cases
    QString m_token;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_shared.reset(); }
    void init() { testsupport::failOnWarnings(); }

    void demoSeedIsStableAndPrivate();
    void pairWithTwoWorkspacesAsksForOne();
    void pairWithOneWorkspaceLinksDirectly();
    void pairRefusesBadCredentials_data();
    void pairRefusesBadCredentials();
    void verifyAnswers_data();
    void verifyAnswers();
    void unpairRevokesEveryCall();
    void repeatedFailuresAreThrottled();
    void concurrentAttemptsAreCountedBeforeTheCheck_data();
    void concurrentAttemptsAreCountedBeforeTheCheck();
    void inactiveMembersDevicesAreRefused();
    void devicesAreListedAndRevoked();
    void contactAndLatestManifest();
    void fileIdsNeverBecomePaths_data();
    void fileIdsNeverBecomePaths();
    void serverErrorsDoNotLeakInternals();
    void commandLines_data();
    void commandLines();
};

// Every command line is read by one parser: both option spellings, repeated options, and a
// usage error (exit 2) for an unknown option or a missing value, before anything is touched.
void TestAccounts::commandLines_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("name=value") << QStringList{"add-account", "--name=عيادة", "--dial-code", "961"}
                                << 0 << QByteArray("\"id\"");
    // The value has an = of its own, so --payment-method=card=... has to be split at the first
    // one. The row checks exit code 0 and an id in the output, not the stored methods.
    QTest::newRow("repeated") << QStringList{"add-account", "--name",
                                             "B",           "--payment-method",
                                             "cash=نقداً",   "--payment-method=card=بطاقة"}
                              << 0 << QByteArray("\"id\"");
    QTest::newRow("unknown option")
        << QStringList{"add-account", "--nmae", "A"} << 2 << QByteArray();
    QTest::newRow("missing value") << QStringList{"add-account", "--name"} << 2 << QByteArray();
    QTest::newRow("no command") << QStringList{} << 2 << QByteArray();
}

void TestAccounts::commandLines() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    QTemporaryDir dir;
    int code = -1;
    const QByteArray out =
        ServerFixture::run(QStringList{"admin", "--data", dir.path()} + args, &code);
    QCOMPARE(code, exitCode);
    if (!output.isEmpty()) QVERIFY2(out.contains(output), out.constData());
    int serveCode = -1;
    // --prot is misspelled on purpose: serve has to end with 2 instead of starting. If it did
    // start, run() would block until its 60-second limit.
    ServerFixture::run({"serve", "--data", dir.path(), "--prot", "1"}, &serveCode);
    QCOMPARE(serveCode, 2);
}

void TestAccounts::initTestCase() {
    m_shared = std::make_unique<ServerFixture>();
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them meets a
    // missing server.
    QVERIFY(m_shared->ok());
    m_token = m_shared->pair("owner@shifa.example");
    QVERIFY(!m_token.isEmpty());
    // A second account, to show that its members do not belong to the first one.
    const qint64 acc = m_shared->admin({"add-account", "--name", "Noor"})["id"].toInteger();
    m_shared->admin({"add-workspace", "--account", QString::number(acc), "--slug", "noor"});
    // verifyAnswers repeats this password as a literal, because password() knows only the members
    // in the demo output; the two have to stay equal.
    m_shared->admin({"add-member", "--account", QString::number(acc), "--email", "doc@noor.example",
                     "--role", "owner", "--password", "noor-secret-1"});
}

void TestAccounts::demoSeedIsStableAndPrivate() {
    ServerFixture s;
    QVERIFY(s.ok());
    // Runs demo again on a directory that is already seeded and in use. Equal JSON, passwords
    // included, shows that the second run reports the existing members instead of drawing new
    // passwords, although it passes neither --no-clinic nor --kdf-iterations.
    const QJsonObject again =
        QJsonDocument::fromJson(ServerFixture::run({"demo", "--data", s.dataDir()})).object();
    QCOMPARE(again, s.demo());

    QFile creds(s.dataDir() + "/demo-credentials.json");
    QVERIFY(creds.exists());
    // Masks out the owner's bits: mode 0600 leaves nothing and passes, while 0640 leaves ReadGroup
    // and fails. Execute bits are not looked at.
    QCOMPARE(creds.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    QStringList roles;
    int inactive = 0;
    QSet<QString> passwords;
    for (const QJsonValue& v : s.demo().value("members").toArray()) {
        roles << v["role"].toString();
        inactive += v["active"].toBool() ? 0 : 1;
        passwords.insert(v["password"].toString());
        QVERIFY(v["password"].toString().size() >= 8);
    }
    QVERIFY(roles.contains("owner") && roles.contains("manager"));
    QVERIFY(roles.contains("reception"));
    QCOMPARE(inactive, 1);
    // roles has one entry per member and passwords is a set, so equal sizes mean that no two
    // members share a password.
    QCOMPARE(passwords.size(), roles.size());

    const QJsonArray ws = s.demo().value("workspaces").toArray();
    QCOMPARE(ws.size(), 2);
    const QJsonArray modules = ws[0]["modules"].toArray();
    QVERIFY(modules.contains("dental") && modules.contains("pregnancy") &&
            modules.contains("vaccines"));
}

void TestAccounts::pairWithTwoWorkspacesAsksForOne() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString email = "owner@shifa.example";
    // Spaces and capitals in the e-mail have to be accepted by the server. The password is looked
    // up with the plain form, because password() compares exactly.
    Reply r = s.post("/api/desktop/pair", {{"email", " Owner@Shifa.example "},
                                           {"password", s.password(email)},
                                           {"workspace", QJsonValue::Null},
                                           {"kind", "clinic"}});
    // The credentials are right but the workspace is open, so the answer is a conflict with the
    // choices instead of a token.
    QCOMPARE(r.status, 409);
    const QJsonArray list = r.json["pharmacies"].toArray();
    QCOMPARE(list.size(), 2);
    QSet<QString> slugs;
    for (const QJsonValue& w : list) {
        QVERIFY(!w["name"].toString().isEmpty());
        slugs.insert(w["slug"].toString());
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a set makes the order of the choices irrelevant.
    QCOMPARE(slugs, (QSet<QString>{"shifa-dental", "shifa-family"}));

    r = s.post("/api/desktop/pair",
               {{"email", email}, {"password", s.password(email)}, {"workspace", "shifa-family"}});
    QCOMPARE(r.status, 200);
    QVERIFY(r.json["token"].toString().size() >= 32);
    QVERIFY(!r.json["device_id"].toString().isEmpty());
    QCOMPARE(r.json["workspace"].toObject()["slug"].toString(), QString("shifa-family"));
    QCOMPARE(r.json["user"].toObject()["email"].toString(), email);
    QCOMPARE(r.json["user"].toObject()["role"].toString(), QString("owner"));

    // The token works, and a second pairing gives a different one.
    QCOMPARE(s.get("/api/desktop/notices", r.json["token"].toString()).status, 200);
    QVERIFY(s.pair(email) != r.json["token"].toString());
}

void TestAccounts::pairWithOneWorkspaceLinksDirectly() {
    ServerFixture s;
    QVERIFY(s.ok());
    const qint64 account = s.admin({"add-account", "--name", "عيادة النور"})["id"].toInteger();
    QVERIFY(account > 0);
    QCOMPARE(s.admin({"add-workspace", "--account", QString::number(account), "--slug", "noor",
                      "--name", "عيادة النور"})
                 .contains("id"),
             true);
    const QJsonObject m =
        s.admin({"add-member", "--account", QString::number(account), "--email", "Doc@Noor.example",
                 "--name", "د. نور", "--role", "owner", "--password", "noor-secret-1"});
    QCOMPARE(m["email"].toString(), QString("doc@noor.example"));
    // No workspace is sent: with a single one to choose from, the server has to link to it and
    // answer 200, not 409.
    const Reply r =
        s.post("/api/desktop/pair", {{"email", "doc@noor.example"}, {"password", "noor-secret-1"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json["workspace"].toObject()["slug"].toString(), QString("noor"));
}

void TestAccounts::pairRefusesBadCredentials_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("slug");
    QTest::newRow("wrong password") << "owner@shifa.example"
                                    << "not-the-password"
                                    << "shifa-dental";
    QTest::newRow("unknown e-mail") << "nobody@shifa.example"
                                    << "whatever-1"
                                    << "shifa-dental";
    QTest::newRow("empty password") << "owner@shifa.example"
                                    << ""
                                    << "shifa-dental";
    // The empty password is not what gets sent: pairRefusesBadCredentials uses the member's real
    // one, so the refusal has to come from the member's state. The foreign workspace row works the
    // same way.
    QTest::newRow("inactive member") << "former@shifa.example"
                                     << ""
                                     << "shifa-dental";
    QTest::newRow("foreign workspace") << "owner@shifa.example"
                                       << ""
                                       << "someone-else";
}

void TestAccounts::pairRefusesBadCredentials() {
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, slug);
    ServerFixture& s = *m_shared;
    // Tied to the row names in the table: a renamed row would be sent with its empty password and
    // still get 422, but for another reason.
    const bool own = QTest::currentDataTag() == QByteArray("inactive member") ||
                     QTest::currentDataTag() == QByteArray("foreign workspace");
    const Reply r = s.post(
        "/api/desktop/pair",
        {{"email", email}, {"password", own ? s.password(email) : password}, {"workspace", slug}});
    QCOMPARE(r.status, 422);
    const QString message = r.json["message"].toString();
    QVERIFY(!message.isEmpty());
    QVERIFY(message.contains(QChar(0x0627)) || message.contains(QChar(0x0644))); // Arabic text
    QVERIFY(!r.json.contains("token"));
}

void TestAccounts::verifyAnswers_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("manager signs in") << "doctor@shifa.example" << true << 200 << "";
    QTest::newRow("wrong password")
        << "reception@shifa.example" << false << 422 << "wrong_password";
    // The password is right in this row and the next, so not_member shows that membership decides
    // here. The next member belongs to the account that initTestCase adds.
    QTest::newRow("inactive member") << "former@shifa.example" << true << 422 << "not_member";
    QTest::newRow("other account") << "doc@noor.example" << true << 422 << "not_member";
}

void TestAccounts::verifyAnswers() {
    QFETCH(QString, email);
    QFETCH(bool, rightPassword);
    QFETCH(int, status);
    QFETCH(QString, reason);
    ServerFixture& s = *m_shared;
    const QString& token = m_token;
    const QString pw = email == "doc@noor.example" ? QString("noor-secret-1") : s.password(email);
    const Reply r = s.post("/api/desktop/verify",
                           {{"email", email}, {"password", rightPassword ? pw : pw + "x"}}, token);
    QCOMPARE(r.status, status);
    if (status == 200) {
        QCOMPARE(r.json["user"].toObject()["email"].toString(), email);
        QVERIFY(r.json["user"].toObject()["id"].isDouble());
        QVERIFY(!r.json["user"].toObject()["name"].toString().isEmpty());
    } else {
        QCOMPARE(r.json["reason"].toString(), reason);
        QVERIFY(!r.json["message"].toString().isEmpty());
    }
}

void TestAccounts::unpairRevokesEveryCall() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString token = s.pair("owner@shifa.example");
    // Two devices of one member: the last check needs the second to show that unpairing ends a
    // single device and not the member's access.
    const QString other = s.pair("owner@shifa.example");
    QCOMPARE(s.get("/api/desktop/changes", token).status, 200);
    QCOMPARE(s.post("/api/desktop/unpair", {}, token).status, 200);

    const QString email = "owner@shifa.example";
    QCOMPARE(s.get("/api/desktop/changes", token).status, 401);
    QCOMPARE(s.get("/api/desktop/notices", token).status, 401);
    QCOMPARE(s.post("/api/desktop/push", {{"tables", QJsonObject()}}, token).status, 401);
    QCOMPARE(
        s.post("/api/desktop/verify", {{"email", email}, {"password", s.password(email)}}, token)
            .status,
        401);
    QCOMPARE(
        s.post("/api/desktop/web-link", {{"path", "/clinic/shifa-dental/reports"}}, token).status,
        401);
    QCOMPARE(s.post("/api/desktop/unpair", {}, token).status, 401);
    QCOMPARE(s.get("/api/desktop/changes", "made-up-token").status, 401);
    QCOMPARE(s.get("/api/desktop/changes").status, 401);
    // Another device of the same member stays linked.
    QCOMPARE(s.get("/api/desktop/changes", other).status, 200);
}

void TestAccounts::repeatedFailuresAreThrottled() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString email = "reception@shifa.example";
    // Verify calls need a linked device, so the owner's token is fetched before any failure is
    // made.
    const QString token = s.pair("owner@shifa.example");
    for (int i = 0; i < 5; ++i) {
        // i = 0, 2 and 4 go to pair, 1 and 3 to verify. Neither route alone sees five failures, so
        // the block that follows shows that both share one count per e-mail.
        const QString path = i % 2 ? "/api/desktop/verify" : "/api/desktop/pair";
        QCOMPARE(s.post(path, {{"email", email}, {"password", "wrong"}}, token).status, 422);
    }
    // Even the right password is refused while the e-mail is blocked.
    Reply r = s.post("/api/desktop/pair", {{"email", email}, {"password", s.password(email)}});
    QCOMPARE(r.status, 429);
    QVERIFY(r.header("Retry-After").toInt() > 0);
    r = s.post("/api/desktop/verify", {{"email", email}, {"password", s.password(email)}}, token);
    QCOMPARE(r.status, 429);
    // Other members are not affected.
    QCOMPARE(s.post("/api/desktop/verify",
                    {{"email", "doctor@shifa.example"},
                     {"password", s.password("doctor@shifa.example")}},
                    token)
                 .status,
             200);
}

void TestAccounts::concurrentAttemptsAreCountedBeforeTheCheck_data() {
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("emails");
    QTest::addColumn<int>("checked");
    // Unknown e-mails are checked against a decoy hash of full cost, so every check
    // takes long enough for all the attempts to arrive while the first are checked.
    QTest::newRow("one e-mail") << 40 << 1 << 5;
    // The row above sends 40 attempts for guess0 alone and meets the limit per e-mail: 5 checked,
    // 35 refused. Here 60 e-mails get one attempt each, so the limit of the shared client address
    // applies: 30 checked, 30 refused.
    QTest::newRow("one address") << 60 << 60 << 30;
}

void TestAccounts::concurrentAttemptsAreCountedBeforeTheCheck() {
    QFETCH(int, attempts);
    QFETCH(int, emails);
    QFETCH(int, checked);
    ServerFixture s;
    QVERIFY(s.ok());
    QList<QJsonObject> bodies;
    for (int i = 0; i < attempts; ++i)
        bodies.append({{"email", QStringLiteral("guess%1@shifa.example").arg(i % emails)},
                       {"password", QStringLiteral("guess-%1").arg(i)},
                       {"workspace", "shifa-dental"}});
    int refused = 0, answered = 0;
    for (const Reply& r : s.postAtOnce("/api/desktop/pair", bodies)) {
        // 422 means that the password was checked, 429 that it was not; a request without an
        // answer has status 0 and fails here.
        QVERIFY2(r.status == 422 || r.status == 429, QByteArray::number(r.status).constData());
        refused += r.status == 429 ? 1 : 0;
        answered += r.status == 422 ? 1 : 0;
    }
    // The count has to be exact. If an attempt were recorded only after its slow check, requests
    // in flight would all see a low count and more than the limit would be answered 422.
    QCOMPARE(answered, checked);
    QCOMPARE(refused, attempts - checked);
}

void TestAccounts::inactiveMembersDevicesAreRefused() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString token = s.pair("reception@shifa.example");
    const QString patient = ulid();
    const QJsonObject row{
        {"tables",
         QJsonObject{{"cl_patients", QJsonArray{QJsonObject{{"id", patient}, {"name", "ليلى"}}}}}}};
    // Stored while the member is still active; the pull at the end expects this one patient.
    QCOMPARE(s.post("/api/desktop/push", row, token).status, 200);
    // Runs in another process while the server is up, so the server has to notice the change
    // without a restart.
    s.admin({"set-member", "--email", "reception@shifa.example", "--inactive"});

    // Every data call of the device is refused, with the reason the workstation locks on.
    const QList<Reply> answers{
        s.post("/api/desktop/push", row, token),
        s.get("/api/desktop/changes", token),
        s.get("/api/desktop/notices", token),
        s.post("/api/desktop/notices/read", {}, token),
        s.post("/api/desktop/web-link", {{"path", "/clinic/shifa-dental"}}, token),
        s.get("/api/desktop/file/" + ulid(), token)};
    for (const Reply& r : answers) {
        // 403 with a reason, unlike the 401 of a revoked token: the device is still linked and can
        // be opened again by another member, as the verify below shows.
        QCOMPARE(r.status, 403);
        QCOMPARE(r.json["reason"].toString(), QString("member_inactive"));
        QVERIFY(r.json["message"].toString().contains(QChar(0x0627))); // Arabic text
    }
    // The inactive member cannot sign in again; an active one can, and then governs it.
    const QString email = "doctor@shifa.example";
    QCOMPARE(s.post("/api/desktop/verify",
                    {{"email", "reception@shifa.example"},
                     {"password", s.password("reception@shifa.example")}},
                    token)
                 .json["reason"]
                 .toString(),
             QString("not_member"));
    QCOMPARE(
        s.post("/api/desktop/verify", {{"email", email}, {"password", s.password(email)}}, token)
            .status,
        200);
    const Reply pulled = s.get("/api/desktop/changes", token);
    QCOMPARE(pulled.status, 200);
    QCOMPARE(pulled.json["rows"].toObject()["cl_patients"].toArray().size(), 1);
}

void TestAccounts::devicesAreListedAndRevoked() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString first = s.pair("owner@shifa.example");
    const QString second = s.pair("reception@shifa.example");
    // A day later the first device is used again; the second is not.
    QVERIFY(s.restart({"--clock-offset-seconds", "86400"}));
    // The token issued before the restart still works, and this call is what moves last_used_at to
    // the shifted day.
    QCOMPARE(s.get("/api/desktop/changes", first).status, 200);

    // Keyed by e-mail, so a member with several devices would keep just one entry; each member
    // here has paired one.
    auto devices = [&s] {
        QHash<QString, QJsonObject> byMember;
        for (const QJsonValue& d :
             s.admin({"list-devices", "--workspace", "shifa-dental"})["devices"].toArray())
            byMember.insert(d["member"]["email"].toString(), d.toObject());
        return byMember;
    };
    QHash<QString, QJsonObject> list = devices();
    QCOMPARE(list.size(), 2);
    const QJsonObject owner = list.value("owner@shifa.example");
    QVERIFY(!owner["id"].toString().isEmpty());
    QCOMPARE(owner["name"].toString(), QString("test — Clinic"));
    QCOMPARE(owner["platform"].toString(), QString("windows-clinic"));
    QVERIFY(owner["member"]["active"].toBool());
    QVERIFY(!owner["created_at"].toString().isEmpty());
    // Compares text, which follows time only while the stamps have a fixed-width format with the
    // year first.
    QVERIFY(owner["last_used_at"].toString() > owner["created_at"].toString());
    QVERIFY(owner["revoked_at"].isNull());
    const QJsonObject reception = list.value("reception@shifa.example");
    // Unused since pairing, so both stamps are still equal; trying the second token before this
    // point would break that.
    QCOMPARE(reception["last_used_at"].toString(), reception["created_at"].toString());
    QVERIFY(
        s.admin({"list-devices", "--workspace", "shifa-family"})["devices"].toArray().isEmpty());

    const QJsonObject revoked = s.admin({"revoke-device", "--device", owner["id"].toString()});
    QCOMPARE(revoked["revoked"].toBool(), true);
    QCOMPARE(s.get("/api/desktop/changes", first).status, 401);
    QCOMPARE(s.get("/api/desktop/changes", second).status, 200);
    list = devices();
    // A revoked device stays in the list and gets a time stamp, so it has to be told apart by
    // revoked_at.
    QVERIFY(!list.value("owner@shifa.example")["revoked_at"].toString().isEmpty());
    QVERIFY(list.value("reception@shifa.example")["revoked_at"].isNull());

    int code = 0;
    ServerFixture::run({"admin", "--data", s.dataDir(), "revoke-device", "--device", ulid()},
                       &code);
    QCOMPARE(code, 1);
}

void TestAccounts::contactAndLatestManifest() {
    ServerFixture s;
    QVERIFY(s.ok());
    const Reply contact = s.get("/api/desktop/contact");
    QCOMPARE(contact.status, 200);
    QVERIFY(contact.json["whatsapp"].toString().size() >= 8);

    Reply latest = s.get("/api/desktop/latest");
    QCOMPARE(latest.status, 200);
    QVERIFY(!latest.json["version"].toString().isEmpty());
    const QJsonObject clinic = latest.json["apps"].toObject()["clinic"].toObject();
    const QString url = clinic["url"].toString();
    // The port is picked at each start, so the manifest has to build its links from the address
    // that the server is really using.
    QVERIFY(url.startsWith(s.base() + "/"));
    const Reply file = s.fetch(url);
    QCOMPARE(file.status, 200);
    QCOMPARE(qint64(file.raw.size()), clinic["size"].toInteger());
    QCOMPARE(
        QString::fromLatin1(QCryptographicHash::hash(file.raw, QCryptographicHash::Sha256).toHex()),
        clinic["sha256"].toString());

    // A newly published release becomes the manifest, with its own digest.
    QFile installer(s.dataDir() + "/Quorvel-Clinic-3.7.0.exe");
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write(QByteArray(100000, 'q'));
    installer.close();
    const QJsonObject rel = s.admin(
        {"add-release", "--version", "3.7.0", "--notes", "جديد", "--file", installer.fileName()});
    QCOMPARE(rel["size"].toInteger(), 100000);
    // Read again without a restart: the server has to take up the release that the admin process
    // has just added.
    latest = s.get("/api/desktop/latest");
    QCOMPARE(latest.json["version"].toString(), QString("3.7.0"));
    QCOMPARE(latest.json["apps"].toObject()["clinic"].toObject()["sha256"].toString(),
             rel["sha256"].toString());
    QCOMPARE(s.fetch(latest.json["apps"].toObject()["clinic"].toObject()["url"].toString()).raw,
             QByteArray(100000, 'q'));
}

void TestAccounts::fileIdsNeverBecomePaths_data() {
    QTest::addColumn<QString>("id");
    // The encoded slashes keep this a single path segment that decodes to ../../quorvel.db.
    QTest::newRow("parent path") << "..%2F..%2Fquorvel.db";
    QTest::newRow("database name") << "quorvel.db";
    QTest::newRow("upper-case ulid") << "01J9ZZZZZZZZZZZZZZZZZZZZZZ";
    QTest::newRow("25 characters") << "01j9zzzzzzzzzzzzzzzzzzzzz";
    // Has the full 26 characters, but u is missing from the alphabet that ulid() uses.
    QTest::newRow("letter outside alphabet") << "01j9zzzzzzzzzzzzzzzzzzzzzu";
    // Well formed but not stored; it gets the same 404 as the malformed ids, so the status does
    // not tell them apart.
    QTest::newRow("unknown ulid") << "01j9zzzzzzzzzzzzzzzzzzzzzz";
}

void TestAccounts::fileIdsNeverBecomePaths() {
    QFETCH(QString, id);
    ServerFixture& s = *m_shared;
    const QString& token = m_token;
    const Reply r = s.get("/api/desktop/file/" + id, token);
    QCOMPARE(r.status, 404);
    // A SQLite database file starts with the text SQLite format 3, so the word in the body would
    // mean that the database was sent.
    QVERIFY(!r.raw.contains("SQLite"));
    const int anonymous = s.get("/api/desktop/file/" + id).status;
    QVERIFY(anonymous == 401 || anonymous == 404);
}

void TestAccounts::serverErrorsDoNotLeakInternals() {
    ServerFixture s;
    QVERIFY(s.ok());
    const QString token = s.pair("owner@shifa.example");
    // A file where the attachment folder should be makes storing any attachment fail.
    QDir().mkpath(s.dataDir() + "/files");
    // Opening and closing leaves an empty regular file named 1, so no directory of that name can
    // be made there.
    QFile blocker(s.dataDir() + "/files/1");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString id = ulid();
    const QString patient = ulid();
    // The patient row is valid by itself; only the attachment's file, sent as base64 under the
    // attachment's id, cannot be stored.
    const Reply r = s.post(
        "/api/desktop/push",
        {{"tables",
          QJsonObject{
              {"cl_patients",
               QJsonArray{QJsonObject{{"id", patient}, {"name", "سارة"}, {"file_no", 1}}}},
              {"cl_attachments",
               QJsonArray{QJsonObject{{"id", id}, {"patient_id", patient}, {"title", "x"}}}}}},
         {"files", QJsonObject{{id, QString::fromLatin1(QByteArray("hello").toBase64())}}}},
        token);
    QCOMPARE(r.status, 500);
    QVERIFY(!r.json["message"].toString().isEmpty());
    for (const char* leak : {"cannot", "sql", "files/", "quorvel.db", "exception"})
        QVERIFY2(!r.raw.toLower().contains(leak), leak);
    // The failed push stored nothing.
    const QJsonObject pulled = s.pullAll(token);
    // Even the valid patient is absent, so the push is stored as a whole or not at all.
    QVERIFY(pulled["rows"].toObject().isEmpty());
}

// Gives the tests a QCoreApplication, which the event loops and network classes need, without a
// display.
QTEST_GUILESS_MAIN(TestAccounts)
#include "tst_accounts.moc"
