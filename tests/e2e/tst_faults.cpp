// Faults between a workstation and its server: a stopped server, server errors, broken
// answers, a revoked link, and a workstation killed in the middle of a pull.
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/db/ulid.h"
#include "desk/testing/desk_probe.h"
#include "e2e.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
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
// The two texts separate an answer that never arrived whole from one that arrived but was of no
// use. They are compared letter by letter with what the workstation shows.
const QString kNoConnection = QStringLiteral("لا يوجد اتصال بالإنترنت أو الخادم لا يستجيب.");
const QString kBusy = QStringLiteral("الخادم مشغول حالياً. سنعيد المحاولة تلقائياً.");

// All four must end as offline and be tried again. A stopped server and a body cut short read as
// no connection; a status 500 and broken JSON read as a busy server.
enum class Fault { stopped, status500, malformed, cutMidBody };
} // namespace

// Lets the enum be a column type of the test table. The macro has to stand at global scope, hence
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Fault)

class TestFaults final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Shared by all tests, so rows pushed by one are pulled by the next; tests therefore count
    // rows by a name prefix or against an earlier count. Faults are made in front of it, mostly in
    // a Proxy, and leave the server itself working.
    Server m_server;

    // The data directory stands for the workstation: commands run with the same one share a local
    // database, which is how a later sync can continue a killed one. The rest of the environment
    // is inherited.
    QProcessEnvironment cliEnv(const QString& dataDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_DATA_DIR", dataDir);
        env.insert("HOME", m_home->path());
        return env;
    }

    // Runs the command to its end and returns the last line of its output as JSON; earlier lines
    // are ignored, and text that is not a JSON object gives an empty object. The exit code is
    // written without a check, so code must not be null.
    static QJsonObject runCli(const QProcessEnvironment& env, const QStringList& args, int* code) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Waits on the event loop: the proxy in this process must keep serving meanwhile.
        QSignalSpy finished(&p, &QProcess::finished);
        // Started after the spy exists, so that even a command that ends at once is recorded.
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
        if (!finished.wait(60000)) {
            // A command that hangs for 60 s is killed and waited for, so the QProcess is not
            // destroyed while it runs.
            p.kill();
            p.waitForFinished(5000);
        }
        *code = p.exitCode();
        // Trimming removes the final newline, which would otherwise leave an empty last line.
        // Splitting empty output still gives one empty element, so last() is valid.
        const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", m_home->path().toUtf8());
        m_server.demo(kPassword);
        // Small pages make the pulls of 250 and 600 rows below take several requests; the tests
        // that break off a pull midway depend on it.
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
    // Links through a healthy proxy, notes the state, breaks the connection for one
    // synchronisation and compares, then repairs it and expects the next synchronisation to finish
    // the work.
    void serverFaultsLeaveEverythingForTheNextTry() {
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        // Written after the link, so it is the one unsent change: it must stay pending through the
        // fault and leave afterwards.
        const QString patient = s->db().insert("cl_patients", {{"name", "مريض العطل"}});
        // Taken before the fault, to show that a failed try changes neither the place in the
        // server's changes nor the members and workspace.
        const auto cursor = s->db().get("cursor");
        const auto members = s->members();
        const auto workspace = s->workspace();
        // Being offline adds no entry to the log, unlike a refusal by the server, which is logged.
        const int logSize = static_cast<int>(s->syncLog().size());

        switch (fault) {
        case Fault::stopped:
            proxy.close();
            break;
        case Fault::status500:
            // The rule answers every request itself, the push included, so nothing reaches the
            // real server.
            proxy.setRule([](const HttpRequest&) { return Action{Action::respond, 500, "{}"}; });
            break;
        case Fault::malformed:
            proxy.setRule([](const HttpRequest&) {
                // The status is 200 and the text breaks off inside an array, so the status alone
                // must not count as success.
                return Action{Action::respond, 200, "{\"rows\": {\"cl_patients\": [tr"};
            });
            break;
        case Fault::cutMidBody:
            // The connection closes before the whole body was sent, so what did arrive must not be
            // used.
            proxy.setRule([](const HttpRequest&) { return Action{Action::truncate, 200, {}}; });
            break;
        }
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::offline);
        QCOMPARE(s->syncMessage().value_or(QString()), message);
        QCOMPARE(s->syncLog().size(), logSize);
        QCOMPARE(s->stage(), Stage::ready);
        QCOMPARE(s->pending(), 1);
        // A cursor moved on by a failed try would make the next pull skip changes that never
        // arrived.
        QCOMPARE(s->db().get("cursor"), cursor);
        QCOMPARE(s->members(), members);
        QCOMPARE(s->workspace(), workspace);
        QVERIFY(s->db().getJson("link"));

        // An empty rule lets requests pass again. Both calls run for all four rows, though just
        // one of them closed the proxy.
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
        s->startLoop();
        // Waits until the loop's first synchronisation is over, so that the proxy is closed
        // between two of them and not during one.
        QTRY_VERIFY_WITH_TIMEOUT(!s->syncing(), 20000);
        proxy.close();
        const QString patient = s->db().insert("cl_patients", {{"name", "مريض بلا اتصال"}});
        // The test never calls syncNow(); the loop has to find out by itself that the server is
        // gone.
        QTRY_COMPARE_WITH_TIMEOUT(s->syncState(), SyncState::offline, 20000);
        QCOMPARE(s->pending(), 1);
        proxy.reopen();
        // Allows more time than the wait above, because an offline workstation lets its interval
        // pass before it tries again.
        QTRY_COMPARE_WITH_TIMEOUT(s->syncState(), SyncState::idle, 45000);
        QCOMPARE(s->pending(), 0);
        QVERIFY(s->db().find("cl_patients", patient));
    }

    // An answer with a client-error status is the server's refusal, never a lost connection
    // (Qt reports some of them, a 400 for one, as protocol errors).
    void clientErrorIsLoggedAndShown_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("422") << 422;
        QTest::newRow("400") << 400;
        QTest::newRow("413") << 413;
    }
    void clientErrorIsLoggedAndShown() {
        QFETCH(int, status);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        s->db().insert("cl_patients", {{"name", "مريض"}});
        // All requests get the refusal, so it does not matter which of them the synchronisation
        // sends first.
        proxy.setRule([status](const HttpRequest&) {
            return Action{Action::respond, status, R"({"message":"رفض الخادم الطلب."})"};
        });
        await(s->syncNow());
        // The state is error and not offline, and the server's own message is shown unchanged.
        QCOMPARE(s->syncState(), SyncState::error);
        QCOMPARE(s->syncMessage().value_or(QString()), QStringLiteral("رفض الخادم الطلب."));
        // The newest log entry stands first.
        QCOMPARE(s->syncLog().first().value("type").toString(), QStringLiteral("error"));
        QCOMPARE(s->syncLog().first().value("text").toString(),
                 QStringLiteral("رفض الخادم الطلب."));
        // A refusal does not count as delivery, so the change stays marked as unsent.
        QCOMPARE(s->pending(), 1);
    }

    // Nothing of the account leaves for another origin: an API call redirected there fails
    // with a message and sends nothing, so no foreign answer can clear a dirty mark; a
    // download may follow the redirect, without the account headers.
    void redirectToAnotherOriginCarriesNoToken() {
        Proxy proxy(m_server.url());
        // Both proxies lead to the same server but listen on different ports, and a different port
        // already makes a different origin.
        Proxy foreign(m_server.url());
        // This is the answer of a successful push. Were the redirect followed, the workstation
        // would take its change as accepted and pending() would fall to 0.
        foreign.setRule([](const HttpRequest&) {
            return Action{Action::respond, 200, R"({"renumbered":[],"problems":[]})"};
        });
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        s->db().insert("cl_patients", {{"name", "مريض لا يغادر"}});
        // Only the start of the header line; the rule adds the path and the line end for each kind
        // of request.
        const QByteArray away = "Location: " + foreign.url().toUtf8();
        proxy.setRule([away](const HttpRequest& r) {
            // A 307 asks the client to repeat the same method and body, so following it would
            // carry the patient's row to the other address.
            if (r.target.endsWith("/push"))
                return Action{Action::respond, 307, "{}", away + "/api/desktop/push\r\n"};
            if (r.target.contains("/file/"))
                return Action{Action::respond, 302, "{}", away + "/scan.png\r\n"};
            return Action{};
        });
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::error);
        QCOMPARE(s->syncMessage().value_or(QString()),
                 QStringLiteral(
                     "حوّل الخادم الطلب إلى عنوان آخر فلم يُرسل إليه شيء. تحقّق من عنوان الخادم."));
        QCOMPARE(s->pending(), 1);
        // Not even a request without the account headers may arrive there.
        QVERIFY(foreign.seen().isEmpty());

        // The foreign side now plays a file store, for the download that may follow its redirect.
        foreign.setRule([](const HttpRequest&) {
            return Action{Action::respond, 200, "scan-bytes"};
        });
        // A fresh id that no attachment has. That is enough, since the proxy redirects any file
        // request before the server sees it.
        const QString id = Ulid::next();
        const QString path = await(s->attachmentPath(id));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("scan-bytes"));
        QCOMPARE(foreign.seen().size(), 1);
        // Lower case throughout, because header names may be written in either case; the token is
        // lowered to match.
        const QByteArray head = foreign.seen().first().head.toLower();
        QVERIFY(!head.contains("authorization"));
        QVERIFY(!head.contains("x-device-token"));
        // Looks for the token anywhere in the head, so it would also be found under some other
        // header name.
        QVERIFY(!head.contains(s->api()->token().toUtf8().toLower()));
        // Shows that the headers were sent in the first place; without this, their absence on the
        // foreign side would prove nothing.
        bool own = false;
        for (const auto& r : proxy.seen())
            own =
                own || (r.target.contains("/file/") && r.head.toLower().contains("x-device-token"));
        QVERIFY(own); // the account server itself still gets them
    }

    // A server that always answers "next" cannot hold the synchronisation forever.
    void endlessPagesAreBounded() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        // A pull that is cut off must leave this as it is, although many of its pages arrived.
        const auto cursor = s->db().get("cursor");
        int pages = 0;
        proxy.setRule([&pages](const HttpRequest& r) {
            Action a;
            if (!r.target.contains("/changes")) return a;
            ++pages;
            // The place moves on with each page, so the pull cannot be ended by noticing a
            // repeated place; the number of pages has to end it.
            const QJsonObject next{{"table", "cl_patients"}, {"after", pages}};
            // The first page comes from the real server and just gets a "next" added. The later
            // ones, recognised by resume=, are made up here without rows, which keeps the many
            // rounds cheap.
            if (!r.target.contains("resume=")) {
                a.editAnswer = [next](const QByteArray& body) {
                    QJsonObject o = QJsonDocument::fromJson(body).object();
                    o.insert("next", next);
                    return QJsonDocument(o).toJson(QJsonDocument::Compact);
                };
                return a;
            }
            return Action{Action::respond, 200,
                          QJsonDocument(QJsonObject{{"rows", QJsonObject{}}, {"next", next}})
                              .toJson(QJsonDocument::Compact)};
        });
        // The limit is raised because the workstation goes through all the pages it allows before
        // it stops.
        await(s->syncNow(), 300000);
        QCOMPARE(s->syncState(), SyncState::error);
        // Counts the first page as well as the resumed ones, so the bound covers all requests of
        // the pull.
        QCOMPARE(pages, Desk::kMaxPullPages);
        QCOMPARE(s->db().get("cursor"), cursor);
        QCOMPARE(s->stage(), Stage::ready);
    }

    // The receive limit restarts whenever a byte arrives, so it alone never ends an answer
    // that trickles. The floor rate ends one that moves too little in a window, whatever
    // length it declares; the ceiling ends one without a length that keeps above the floor
    // for ever; an answer slow for many windows but above the floor arrives whole.
    void tricklingAnswerEndsAtTheFloor_data() {
        QTest::addColumn<qint64>("declared"); // the Content-Length, -1 for none
        QTest::addColumn<int>("chunk");       // bytes sent every 50 ms
        QTest::addColumn<qint64>("body");     // bytes in all, -1 for no end
        QTest::addColumn<bool>("arrives");
        // One byte every 50 ms is 10 bytes in a half-second window, where the floor of 1024 bytes
        // a second asks for 512.
        QTest::newRow("a byte now and then of a declared 100 MB")
            << qint64(100'000'000) << 1 << qint64(-1) << false;
        // 200 bytes every 50 ms is 2000 in a window, well above the 512 needed, so the floor never
        // ends this one and the ceiling has to.
        QTest::newRow("no length, above the floor, no end")
            << qint64(-1) << 200 << qint64(-1) << false;
        // 8000 bytes in pieces of 100 take 80 steps of 50 ms, which is 4 s or eight windows of
        // 1000 bytes each.
        QTest::newRow("slow for eight windows, above the floor")
            << qint64(8000) << 100 << qint64(8000) << true;
    }
    void tricklingAnswerEndsAtTheFloor() {
        QFETCH(qint64, declared);
        QFETCH(int, chunk);
        QFETCH(qint64, body);
        QFETCH(bool, arrives);
        // 1 KiB/s over half-second windows; 1 s for the server's work, 2 s more for an
        // answer without a length.
        const Api::Floor floor{1024, 500, 1000, 2000};
        // A JSON object as long as asked: its text, then spaces for ever.
        QByteArray text;
        if (body >= 0) {
            // The text around the value takes 11 characters, 9 before it and 2 after. A body of
            // 8000 therefore holds 7989 times x.
            text = "{\"scan\":\"" + QByteArray(body - 11, 'x') + "\"}";
            QCOMPARE(text.size(), body);
        } else {
            // JSON allows spaces after the brace, so the text never becomes wrong; it just never
            // ends.
            text = "{";
        }
        // A bare socket server, because the test has to decide byte by byte when something is
        // sent.
        QTcpServer slow;
        QVERIFY(slow.listen(QHostAddress::LocalHost, 0));
        // Becomes null once the socket is deleted, which the timer checks before it writes.
        QPointer<QTcpSocket> client;
        qsizetype at = 0;
        connect(&slow, &QTcpServer::newConnection, this, [&] {
            client = slow.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [&] {
                client->readAll();
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
                // Without a length, the end of the body is the closing of the connection, so the
                // client cannot know how much is still to come.
                head += declared >= 0 ? "Content-Length: " + QByteArray::number(declared) + "\r\n"
                                      : QByteArray("Connection: close\r\n");
                client->write(head + "\r\n");
            });
        });
        QTimer drip;
        connect(&drip, &QTimer::timeout, this, [&] {
            // The timer also fires before a client has connected and after the client has given
            // up.
            if (!client || client->state() != QAbstractSocket::ConnectedState) return;
            if (body >= 0 && at >= text.size()) return;
            // mid() shortens the last piece to what is left. Spaces follow just in the endless
            // rows, since a finite body has already returned above.
            const QByteArray next = at < text.size() ? text.mid(at, chunk) : QByteArray(chunk, ' ');
            at += next.size();
            client->write(next);
        });
        drip.start(50);
        // The floor belongs to the class and not to one Api, so it would also apply to the tests
        // that follow.
        const Api::Floor before = Api::floor();
        Api::setFloor(floor);
        Api api(QStringLiteral("http://127.0.0.1:%1").arg(slow.serverPort()), "token", "1",
                "Clinic");
        QElapsedTimer clock;
        clock.start();
        // The error is kept and judged later, so that the floor is restored first.
        std::optional<ApiError> failure;
        QJsonObject answer;
        try {
            answer = await(api.get("changes"), 30000);
        } catch (const ApiError& e) {
            failure = e;
        }
        // Restored before the checks, because a failing check returns from the function at once.
        Api::setFloor(before);
        if (arrives) {
            QVERIFY2(!failure, qPrintable(failure ? failure->message() : QString()));
            // The string has its full length, so a slow answer is not cut short.
            QCOMPARE(answer.value("scan").toString().size(), body - 11);
            // It took longer than several windows: the floor judged it window by window.
            QVERIFY2(clock.elapsed() > 4 * floor.windowMs,
                     qPrintable(QString::number(clock.elapsed())));
            return;
        }
        QVERIFY(failure);
        // Too slow counts as a connection problem, to be tried again, and not as a refusal.
        QVERIFY(failure->offline());
        QCOMPARE(failure->message(),
                 QStringLiteral("الاتصال بالخادم بطيء جداً فتوقّف الطلب. سنعيد المحاولة تلقائياً."));
        // Bounded by the floor's window, or by the ceiling of an answer without a length.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // The server refuses a device whose governing member was stopped; the workstation
    // locks out as it does when the pulled members show the member inactive.
    void memberInactiveAnswerLocksOut() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kDoctor, kPassword, kSlug);
        // The local password entry exists before the refusal, so its absence below means that it
        // was removed.
        QVERIFY(s->db().get("pw:" + kDoctor));
        // The reason in the body makes the difference: this 403 locks the workstation, while the
        // refusals in the tests above leave the stage alone.
        proxy.setRule([](const HttpRequest&) {
            return Action{Action::respond, 403,
                          R"({"reason":"member_inactive","message":"أُوقف هذا الحساب."})"};
        });
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::locked);
        QVERIFY(!s->user());
        QVERIFY(DeskProbe::lockMessage(*s.desk));
        QVERIFY(!s->db().get("pw:" + kDoctor));
        QCOMPARE(s->syncState(), SyncState::error);
        // The device stays linked, unlike after a 401, where the link is removed and the
        // workstation returns to setup.
        QVERIFY(s->db().getJson("link"));
    }

    // Unlinking tells the server to forget the device whenever nothing is left unsent, also
    // after a synchronisation that ended in an error; with a change left it does not.
    void unlinkUnpairsWhenNothingIsLeft_data() {
        QTest::addColumn<bool>("changeLeft");
        QTest::newRow("error, nothing left") << false;
        QTest::newRow("a change left") << true;
    }
    void unlinkUnpairsWhenNothingIsLeft() {
        QFETCH(bool, changeLeft);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        if (changeLeft) s->db().insert("cl_patients", {{"name", "لم يُرسل"}});
        // Push and pull are refused in both rows, so a synchronisation ends in an error either way
        // and the unsent change is the one difference. The unpair request itself passes.
        proxy.setRule([](const HttpRequest& r) {
            if (r.target.endsWith("/push") || r.target.contains("/changes"))
                return Action{Action::respond, 422, R"({"message":"رفض."})"};
            return Action{};
        });
        // Forgets the requests of the link, so that those seen below come from unlink().
        proxy.clearSeen();
        await(s->unlink());
        bool unpaired = false;
        for (const auto& r : proxy.seen())
            unpaired = unpaired || r.target.endsWith("/unpair");
        // Exactly one of the two holds: with a change left the server is not told, otherwise it
        // is.
        QCOMPARE(unpaired, !changeLeft);
        // The workstation itself is unlinked in both rows, whether or not the server was told.
        QCOMPARE(s->stage(), Stage::setup);
        QVERIFY(!s->api());
    }

    // The server no longer holds the snapshot a long pull started from: the pull starts
    // again from the stored cursor at once and completes.
    void expiredSnapshotRestartsThePull() {
        Proxy proxy(m_server.url());
        // One workstation writes straight to the server, and the other pulls through the proxy,
        // where its requests can be refused.
        Station source, s;
        linkAndSync(source, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(s, proxy.url(), kDoctor, kPassword, kSlug);
        const auto cursor = s->db().get("cursor");
        // The inserts are handed the transaction, so all 250 rows are committed together.
        source->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 250; ++k)
                source->db().insert("cl_patients", {{"name", QStringLiteral("لقطة %1").arg(k)}},
                                    &t);
        });
        await(source->syncNow());
        int resumed = 0;
        proxy.setRule([&resumed](const HttpRequest& r) {
            // The counter rises just for resumed requests, as the conditions before it must hold
            // first. The first page and one resumed page pass, the second resumed page is refused,
            // and later ones pass because the count is then above 2.
            if (r.target.contains("/changes") && r.target.contains("resume=") && ++resumed == 2)
                return Action{Action::respond, 409, R"({"reason":"restart","message":"x"})"};
            return Action{};
        });
        proxy.clearSeen();
        await(s->syncNow());
        // One call of syncNow() is enough: the restart happens within it and is not left for the
        // next try.
        QCOMPARE(s->syncState(), SyncState::idle);
        int fresh = 0;
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes") && !r.target.contains("resume=")) ++fresh;
        QCOMPARE(fresh, 2); // the first page, then the first page again after the refusal
        // The pages before the refusal were sent twice, and their rows must still be there once.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'لقطة %'"), 250);
        QVERIFY(s->db().get("cursor") != cursor);
        // The stored place belongs to an unfinished pull and is gone once the pull completes.
        QVERIFY(!s->db().get("pull_place"));
    }

    // A pull that fails after some pages continues from the page it reached.
    void failedPullContinuesFromItsPage() {
        // The same setting as the expired snapshot, but with a server error: here the place stays
        // good and the pull continues from it.
        Proxy proxy(m_server.url());
        Station source, s;
        linkAndSync(source, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(s, proxy.url(), kDoctor, kPassword, kSlug);
        const auto cursor = s->db().get("cursor");
        source->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 250; ++k)
                source->db().insert("cl_patients", {{"name", QStringLiteral("صفحة %1").arg(k)}},
                                    &t);
        });
        await(source->syncNow());
        int resumed = 0;
        // Fails the second resumed page, so two pages have been answered by then.
        proxy.setRule([&resumed](const HttpRequest& r) {
            if (r.target.contains("/changes") && r.target.contains("resume=") && ++resumed == 2)
                return Action{Action::respond, 500, "{}"};
            return Action{};
        });
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::offline);
        // The rows of the finished pages are kept, but the cursor waits for the end of the whole
        // pull.
        QCOMPARE(s->db().get("cursor"), cursor);
        const int held = count(s, "SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'صفحة %'");
        // Some rows but not all: none would mean that the pages were thrown away, 250 that the
        // fault came too late.
        QVERIFY2(held > 0 && held < 250, qPrintable(QString::number(held)));

        proxy.setRule({});
        proxy.clearSeen();
        await(s->syncNow());
        QCOMPARE(s->syncState(), SyncState::idle);
        // Takes the first pull request after the repair; it must already name a place to resume
        // from.
        QByteArray first;
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes") && first.isEmpty()) first = r.target;
        QVERIFY2(first.contains("resume="), first.constData());
        // The rows from before and after the fault add up to the full set, with none missing or
        // doubled.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'صفحة %'"), 250);
        QVERIFY(s->db().get("cursor") != cursor);
        QVERIFY(!s->db().get("pull_place"));
    }

    void revokedLinkReturnsToSetupKeepingData() {
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), kOwner, kPassword, kSlug);
        // Still unsent when the link ends, so this row exists nowhere but in the local database.
        const QString patient = s->db().insert("cl_patients", {{"name", "يبقى محلياً"}});
        const int drugs = count(s, "SELECT COUNT(*) FROM drugs");
        // A 401 means that the device itself is no longer known. It ends the link, where other
        // refusals are just reported.
        proxy.setRule([](const HttpRequest&) { return Action{Action::respond, 401, "{}"}; });
        await(s->syncNow());
        QCOMPARE(s->stage(), Stage::setup);
        QCOMPARE(s->syncState(), SyncState::error);
        QCOMPARE(s->syncMessage().value_or(QString()),
                 QStringLiteral("انتهى ربط هذا الجهاز من الموقع. اربطه من جديد."));
        QVERIFY(!s->db().get("link"));
        QVERIFY(s->db().find("cl_patients", patient));
        // Data pulled from the server stays as well as the local row.
        QCOMPARE(count(s, "SELECT COUNT(*) FROM drugs"), drugs);
        // Opens the workstation again, to show that the result was stored and did not just hold in
        // memory.
        s.restart();
        QCOMPARE(s->stage(), Stage::setup);
        QVERIFY(!s->api());
        QVERIFY(s->db().find("cl_patients", patient));
    }

    // A "-" in place of the password makes the command read it from standard input, which keeps it
    // out of the list of arguments.
    void cliTakesThePasswordFromStandardInput() {
        QTemporaryDir folder;
        QProcess p;
        p.setProcessEnvironment(cliEnv(folder.path()));
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"),
                {"link", "--server", m_server.url(), "--email", kDoctor, "--password", "-",
                 "--workspace", kSlug});
        QVERIFY(p.waitForStarted(10000));
        p.write(QString(kPassword).toUtf8() + "\n");
        // Ends the input, so a command that reads to the end does not wait for more.
        p.closeWriteChannel();
        // Blocking is possible here because the command talks to the server directly, with no
        // proxy in this process that has to keep serving.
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
        // Starts at a value that is not success, so the 0 checked below must come from the
        // command.
        int code = -1;
        const QJsonObject linked = runCli(env,
                                          {"link", "--server", proxy.url(), "--email", kDoctor,
                                           "--password", kPassword, "--workspace", kSlug},
                                          &code);
        QCOMPARE(code, 0);
        QCOMPARE(linked.value("stage").toString(), QStringLiteral("ready"));
        const QString dbPath = QDir(folder.path()).filePath(LocalDb::fileName);
        // Read from the database file after the command has ended; the connection is closed again
        // with this statement.
        const QString cursor = LocalDb::openAt(dbPath)->get("cursor").value_or(QString());
        QVERIFY(!cursor.isEmpty());
        // Rows earlier tests left on the shared server came with the link.
        const int before =
            static_cast<int>(LocalDb::openAt(dbPath)->scalar("SELECT COUNT(*) FROM cl_patients"));

        // At 100 rows a page, 600 rows leave several pages still to come when the workstation is
        // killed.
        source->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 600; ++k)
                source->db().insert("cl_patients", {{"name", QStringLiteral("دفعة %1").arg(k)}},
                                    &t);
        });
        await(source->syncNow());
        QCOMPARE(source->pending(), 0);

        // Hold the pull's third page, asked for once the first is stored and the second has
        // arrived, and kill the workstation while it waits.
        QSignalSpy held(&proxy, &Proxy::held);
        int resumed = 0;
        proxy.setRule([&resumed](const HttpRequest& r) {
            Action a;
            // Holds the second resumed page and any after it, so the workstation cannot get past
            // this point, however often it asks.
            if (r.target.contains("/changes") && r.target.contains("resume=") && ++resumed >= 2)
                a.kind = Action::hold;
            return a;
        });
        QProcess victim;
        victim.setProcessEnvironment(env);
        victim.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), {"sync"});
        QVERIFY(held.wait(30000));
        victim.kill(); // SIGKILL
        QVERIFY(victim.waitForFinished(10000));
        // The rule goes first, so that no new request is held after the waiting one is let go.
        proxy.setRule({});
        proxy.release();
        {
            // The block closes the database before the next command opens the same file.
            auto db = LocalDb::openAt(dbPath);
            // The kill must leave the old cursor, since the pull did not reach its end.
            QCOMPARE(db->get("cursor").value_or(QString()), cursor);
            const int got =
                static_cast<int>(db->scalar("SELECT COUNT(*) FROM cl_patients")) - before;
            // Pages are stored as they come: some rows are there, but not all 600.
            QVERIFY2(got > 0 && got < 600, qPrintable(QString::number(got)));
        }

        proxy.clearSeen();
        // The same environment means the same data directory, so this is the killed workstation
        // starting again.
        const QJsonObject result = runCli(env, {"sync"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(result.value("state").toString(), QStringLiteral("idle"));
        QCOMPARE(result.value("pending").toInt(), 0);
        // The interruption leaves no entry in the log of the new run.
        QCOMPARE(result.value("log").toArray().size(), 0);
        QString firstSince;
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes")) {
                // The target is a path with a query; QUrlQuery takes it apart, so the position of
                // the parameter does not matter.
                firstSince =
                    QUrlQuery(QUrl(QString::fromUtf8(r.target)).query()).queryItemValue("since");
                break;
            }
        // A resumed request still names the old cursor beside its place, so the server knows from
        // where the whole pull counts.
        QCOMPARE(firstSince, cursor);
        // It continued from the page it had stored, not from the first.
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes")) {
                QVERIFY(r.target.contains("resume="));
                break;
            }
        auto db = LocalDb::openAt(dbPath);
        // Exactly 600, so a page that was sent again after the kill added no second copies.
        QCOMPARE(static_cast<int>(
                     db->scalar("SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'دفعة %'")),
                 600);
        // With the last page stored, the cursor may at last move on.
        QVERIFY(db->get("cursor").value_or(QString()) != cursor);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
