// Faults between a workstation and its server: a stopped server, server errors, broken
// answers, a revoked link, and a workstation killed in the middle of a pull.
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "e2e.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace e2e;

namespace {
const QString kPassword = QStringLiteral("clinic-pass-3");
const QString kNoConnection = QStringLiteral("لا يوجد اتصال بالإنترنت أو الخادم لا يستجيب.");
const QString kBusy = QStringLiteral("الخادم مشغول حالياً. سنعيد المحاولة تلقائياً.");

enum class Fault { stopped, status500, malformed, cutMidBody };
} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFaults final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;

    QProcessEnvironment cliEnv(const QString& dataDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_DATA_DIR", dataDir);
        env.insert("HOME", m_home->path());
        return env;
    }

    static QJsonObject runCli(const QProcessEnvironment& env, const QStringList& args, int* code) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Waits on the event loop: the proxy in this process must keep serving meanwhile.
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
        if (!finished.wait(60000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        *code = p.exitCode();
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        m_server.demo(kPassword);
        m_server.start({"--page-size", "100"});
    }
    void init() { testsupport::failOnWarnings(); }

    void serverFaultsLeaveEverythingForTheNextTry_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("server stopped") << Fault::stopped << kNoConnection;
        QTest::newRow("status 500") << Fault::status500 << kBusy;
        QTest::newRow("malformed JSON") << Fault::malformed << kBusy;
        QTest::newRow("closed mid-body") << Fault::cutMidBody << kNoConnection;
    }
    void serverFaultsLeaveEverythingForTheNextTry() {
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        const QString patient = s->db().insert("cl_patients", {{"name", "مريض العطل"}});
        const auto cursor = s->db().get("cursor");
        const auto members = s->members();
        const auto workspace = s->workspace();
        const int logSize = static_cast<int>(s->syncLog().size());

        switch (fault) {
        case Fault::stopped:
            proxy.close();
            break;
        case Fault::status500:
            proxy.setRule([](const HttpRequest&) { return Action{Action::respond, 500, "{}"}; });
            break;
        case Fault::malformed:
            proxy.setRule([](const HttpRequest&) {
                return Action{Action::respond, 200, "{\"rows\": {\"cl_patients\": [tr"};
            });
            break;
        case Fault::cutMidBody:
            proxy.setRule([](const HttpRequest&) { return Action{Action::truncate, 200, {}}; });
            break;
        }
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::offline);
        QCOMPARE(s->syncMessage().value_or(QString()), message);
        QCOMPARE(s->syncLog().size(), logSize);
        QCOMPARE(s->stage(), Stage::ready);
        QCOMPARE(s->pending(), 1);
        QCOMPARE(s->db().get("cursor"), cursor);
        QCOMPARE(s->members(), members);
        QCOMPARE(s->workspace(), workspace);
        QVERIFY(s->db().getJson("link"));

        proxy.setRule({});
        proxy.reopen();
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::idle);
        QVERIFY(!s->syncMessage());
        QCOMPARE(s->pending(), 0);
        QVERIFY(s->db().find("cl_patients", patient));
    }

    // Nobody asks again: the loop's own tick retries an offline workstation once the
    // offline interval has passed, and the waiting change leaves.
    void loopRetriesAfterGoingOffline() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        s->_startLoop();
        QTRY_VERIFY_WITH_TIMEOUT(!s->syncing(), 20000);
        proxy.close();
        const QString patient = s->db().insert("cl_patients", {{"name", "مريض بلا اتصال"}});
        QTRY_COMPARE_WITH_TIMEOUT(s->syncState(), SyncState::offline, 20000);
        QCOMPARE(s->pending(), 1);
        proxy.reopen();
        QTRY_COMPARE_WITH_TIMEOUT(s->syncState(), SyncState::idle, 45000);
        QCOMPARE(s->pending(), 0);
        QVERIFY(s->db().find("cl_patients", patient));
    }

    void clientErrorIsLoggedAndShown() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        s->db().insert("cl_patients", {{"name", "مريض"}});
        proxy.setRule([](const HttpRequest&) {
            return Action{Action::respond, 422, R"({"message":"رفض الخادم الطلب."})"};
        });
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::error);
        QCOMPARE(s->syncMessage().value_or(QString()), QStringLiteral("رفض الخادم الطلب."));
        QCOMPARE(s->syncLog().first().value("type").toString(), QStringLiteral("error"));
        QCOMPARE(s->syncLog().first().value("text").toString(),
                 QStringLiteral("رفض الخادم الطلب."));
        QCOMPARE(s->pending(), 1);
    }

    void revokedLinkReturnsToSetupKeepingData() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        const QString patient = s->db().insert("cl_patients", {{"name", "يبقى محلياً"}});
        const int drugs = count(s, "SELECT COUNT(*) FROM drugs");
        proxy.setRule([](const HttpRequest&) { return Action{Action::respond, 401, "{}"}; });
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::setup);
        QCOMPARE(s->syncState(), SyncState::error);
        QCOMPARE(s->syncMessage().value_or(QString()),
                 QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد."));
        QVERIFY(!s->db().get("link"));
        QVERIFY(s->db().find("cl_patients", patient));
        QCOMPARE(count(s, "SELECT COUNT(*) FROM drugs"), drugs);
        s.restart();
        QCOMPARE(s->stage(), Stage::setup);
        QVERIFY(!s->api());
        QVERIFY(s->db().find("cl_patients", patient));
    }

    void cliTakesThePasswordFromStandardInput() {
        QTemporaryDir folder;
        QProcess p;
        p.setProcessEnvironment(cliEnv(folder.path()));
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"),
                {"link", "--server", m_server.url(), "--email", kDoctor, "--password", "-",
                 "--workspace", kSlug});
        QVERIFY(p.waitForStarted(10000));
        p.write(QString(kPassword).toUtf8() + "\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(QJsonDocument::fromJson(lines.last()).object().value("stage").toString(),
                 QStringLiteral("ready"));
    }

    void killedDuringPullResumesFromStoredCursor() {
        Proxy proxy(m_server.url());
        Station source;
        linkAndSync(source, m_server.url(), kOwner, kPassword, kSlug);
        QTemporaryDir folder;
        const QProcessEnvironment env = cliEnv(folder.path());
        int code = -1;
        const QJsonObject linked = runCli(env,
                                          {"link", "--server", proxy.url(), "--email", kDoctor,
                                           "--password", kPassword, "--workspace", kSlug},
                                          &code);
        QCOMPARE(code, 0);
        QCOMPARE(linked.value("stage").toString(), QStringLiteral("ready"));
        const QString dbPath = QDir(folder.path()).filePath(LocalDb::fileName);
        const QString cursor = LocalDb::openAt(dbPath)->get("cursor").value_or(QString());
        QVERIFY(!cursor.isEmpty());

        source->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 600; ++k)
                source->db().insert("cl_patients", {{"name", QStringLiteral("دفعة %1").arg(k)}},
                                    &t);
        });
        await(source->syncNow());
        QCOMPARE(source->pending(), 0);

        // Hold the second page of the pull and kill the workstation while it waits.
        QSignalSpy held(&proxy, &Proxy::held);
        proxy.setRule([](const HttpRequest& r) {
            Action a;
            if (r.target.contains("/changes") && r.target.contains("resume="))
                a.kind = Action::hold;
            return a;
        });
        QProcess victim;
        victim.setProcessEnvironment(env);
        victim.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), {"sync"});
        QVERIFY(held.wait(30000));
        victim.kill(); // SIGKILL
        QVERIFY(victim.waitForFinished(10000));
        proxy.setRule({});
        proxy.release();
        {
            auto db = LocalDb::openAt(dbPath);
            QCOMPARE(db->get("cursor").value_or(QString()), cursor);
            const int got = static_cast<int>(db->scalar("SELECT COUNT(*) FROM cl_patients"));
            QVERIFY2(got > 0 && got < 600, qPrintable(QString::number(got)));
        }

        proxy.clearSeen();
        const QJsonObject result = runCli(env, {"sync"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(result.value("state").toString(), QStringLiteral("idle"));
        QCOMPARE(result.value("pending").toInt(), 0);
        QCOMPARE(result.value("log").toArray().size(), 0);
        QString firstSince;
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes")) {
                firstSince =
                    QUrlQuery(QUrl(QString::fromUtf8(r.target)).query()).queryItemValue("since");
                break;
            }
        QCOMPARE(firstSince, cursor);
        auto db = LocalDb::openAt(dbPath);
        QCOMPARE(static_cast<int>(
                     db->scalar("SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'دفعة %'")),
                 600);
        QVERIFY(db->get("cursor").value_or(QString()) != cursor);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
