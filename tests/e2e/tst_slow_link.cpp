// A first synchronisation of a large clinic through a link throttled to 256 kbit/s: a request
// is held to a floor rate, not to a fixed time, so pages that take longer than the fixed part
// of the limit still arrive while the link stays above the floor; a workstation killed in the
// middle continues from the page it reached.
// The clinic and the limits are scaled down together so that the test takes seconds: the
// pull outlives a fixed budget many times over, as a real clinic's pull outlives minutes.
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/values.h"
#include "e2e.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace e2e;

namespace {
const QString kPassword = QStringLiteral("clinic-pass-9");
// 256 kbit/s.
constexpr qint64 kLinkBytesPerSecond = 32 * 1000;
constexpr int kPageSize = 100;
// Five pages: a kill after three stored pages leaves some of them to come.
constexpr int kPatients = 500;
// The fixed part of every request's ceiling; a page of the pull needs more than this through
// the link.
constexpr int kBaseMs = 1500;
// The floor is judged over windows this long.
constexpr int kWindowMs = 1000;
constexpr int kWaitMs = 180'000;

// A patient row of about 1 KB: the size of a record with some history.
Row patient(const QString& name) {
    return {{"name", name},
            {"phone", "0999123456"},
            {"history", QString(300, QLatin1Char('h'))},
            {"notes", QStringLiteral("ملاحظة طويلة ").repeated(20)}};
}

// The clinic's rows a database holds, in order.
QStringList ids(LocalDb& db) {
    QStringList out;
    for (const Row& r : db.q("SELECT id FROM cl_patients WHERE name LIKE 'بطيء %' ORDER BY id"))
        out << util::s(r.value("id"));
    return out;
}

int changesSeen(const Proxy& proxy) {
    int n = 0;
    for (const auto& r : proxy.seen())
        if (r.target.contains("/changes")) ++n;
    return n;
}
} // namespace

class TestSlowLink final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;
    Station m_source;
    Api::Floor m_floor;

    QProcessEnvironment cliEnv(const QString& dataDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORVEL_DATA_DIR", dataDir);
        env.insert("HOME", m_home->path());
        return env;
    }

    // Runs quorvel-desk to its end on the event loop (the proxy in this process serves it).
    static QJsonObject runCli(const QProcessEnvironment& env, const QStringList& args, int* code) {
        QProcess p;
        p.setProcessEnvironment(env);
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
        if (!finished.wait(kWaitMs)) {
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
        m_floor = Api::floor();
        m_server.demo(kPassword);
        m_server.start({"--page-size", QString::number(kPageSize)});
        // The clinic, written on one workstation on a fast link.
        linkAndSync(m_source, m_server.url(), kOwner, kPassword, kSlug);
        m_source->db().tx([this](LocalDb::Tx& t) {
            for (int k = 0; k < kPatients; ++k)
                m_source->db().insert("cl_patients", patient(QStringLiteral("بطيء %1").arg(k)), &t);
        });
        await(m_source->syncNow());
        QCOMPARE(m_source->syncState(), SyncState::idle);
        QCOMPARE(m_source->pending(), 0);
    }
    void init() { testsupport::failOnWarnings(); }
    void cleanup() { Api::setFloor(m_floor); }

    // The same slow first synchronisation with the floor above the link's speed and below
    // it (a quarter: the next page is asked for while one is stored, so two answers may
    // share the link): the first gives up on the first page that takes a window, the second
    // completes with every row.
    void firstSyncThroughSlowLink_data() {
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<bool>("completes");
        QTest::newRow("floor above the link") << kLinkBytesPerSecond * 2 << false;
        QTest::newRow("floor under the link") << kLinkBytesPerSecond / 4 << true;
    }
    void firstSyncThroughSlowLink() {
        QFETCH(qint64, bytesPerSecond);
        QFETCH(bool, completes);
        Api::setFloor({bytesPerSecond, kWindowMs, kBaseMs, Api::Floor{}.undeclaredMs});
        Proxy proxy(m_server.url());
        proxy.setThrottle(kLinkBytesPerSecond);
        Station s;
        const auto choices = await(s->link(kDoctor, proxy.url(), kPassword, kSlug), kWaitMs);
        QVERIFY(!choices);
        QElapsedTimer clock;
        clock.start();
        std::optional<ApiError> failure;
        try {
            await(s->firstSync(), kWaitMs);
        } catch (const ApiError& e) {
            failure = e;
        }
        const qint64 took = clock.elapsed();
        const int held = count(s, "SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'بطيء %'");
        if (!completes) {
            QVERIFY(failure);
            QVERIFY(failure->offline());
            QVERIFY2(held < kPatients, qPrintable(QString::number(held)));
            QVERIFY(!s->db().get("cursor"));
            return;
        }
        QVERIFY2(!failure, qPrintable(failure ? failure->message() : QString()));
        QCOMPARE(s->stage(), Stage::ready);
        QCOMPARE(held, kPatients);
        QCOMPARE(ids(s->db()), ids(m_source->db()));
        QVERIFY(s->db().get("cursor"));
        QVERIFY(!s->db().get("pull_place"));
        // The link was slow: the pull outlived the fixed part of the limit many times over.
        QVERIFY2(took > 5 * kBaseMs, qPrintable(QString::number(took)));
        QVERIFY(changesSeen(proxy) >= kPatients / kPageSize);
    }

    // quorvel-desk is killed (SIGKILL) in the middle of its first synchronisation; the
    // clinic changes meanwhile. The next run continues from the page the killed one stored,
    // from the same snapshot, and ends with every row exactly once; the rows changed
    // meanwhile arrive by the following synchronisation.
    void killedInTheMiddleResumesFromItsPage() {
        Proxy proxy(m_server.url());
        proxy.setThrottle(kLinkBytesPerSecond);
        QTemporaryDir folder;
        const QProcessEnvironment env = cliEnv(folder.path());
        QProcess victim;
        victim.setProcessEnvironment(env);
        victim.start(qEnvironmentVariable("QUORVEL_DESK_BIN"),
                     {"link", "--server", proxy.url(), "--email", kDoctor, "--password", kPassword,
                      "--workspace", kSlug});
        // Each page is asked for as soon as the one before it has arrived, while that one is
        // stored: the fifth is asked for once the third is stored. The program dies with a
        // page on its way through the link and another one possibly half stored.
        QTRY_VERIFY_WITH_TIMEOUT(changesSeen(proxy) >= 5, kWaitMs);
        victim.kill();
        QVERIFY(victim.waitForFinished(10000));
        QCOMPARE(victim.exitStatus(), QProcess::CrashExit);

        const QString dbPath = QDir(folder.path()).filePath(LocalDb::fileName);
        QJsonObject place;
        QSet<QString> held;
        {
            auto db = LocalDb::openAt(dbPath);
            QVERIFY(!db->get("cursor"));
            place = db->getJson("pull_place").value_or(QJsonObject{});
            QVERIFY2(place.value("page").toInt() >= 3,
                     QJsonDocument(place).toJson(QJsonDocument::Compact).constData());
            for (const Row& r : db->q("SELECT id FROM cl_patients WHERE name LIKE 'بطيء %'"))
                held.insert(util::s(r.value("id")));
            QVERIFY2(!held.isEmpty() && held.size() < kPatients,
                     qPrintable(QString::number(held.size())));
        }

        // Another workstation edits rows already held and rows still to come.
        QStringList edited;
        int heldEdits = 0;
        for (const Row& r :
             m_source->db().q("SELECT id FROM cl_patients WHERE name LIKE 'بطيء %'")) {
            const QString id = util::s(r.value("id"));
            const bool wasHeld = held.contains(id);
            if (wasHeld ? heldEdits >= 20 : edited.size() - heldEdits >= 20) continue;
            edited << id;
            heldEdits += wasHeld ? 1 : 0;
        }
        QCOMPARE(edited.size(), 40);
        m_source->db().tx([&](LocalDb::Tx& t) {
            for (const QString& id : edited)
                m_source->db().update("cl_patients", id, {{"phone", "0999000000"}}, &t);
        });
        await(m_source->syncNow());
        QCOMPARE(m_source->pending(), 0);

        proxy.clearSeen();
        int code = -1;
        QJsonObject result = runCli(env, {"sync"}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(result.value("state").toString(), QStringLiteral("idle"));
        QCOMPARE(result.value("log").toArray().size(), 0);
        // The first request asked for the page the killed run had stored, not for the first.
        QByteArray first;
        for (const auto& r : proxy.seen())
            if (r.target.contains("/changes") && first.isEmpty()) first = r.target;
        const QUrlQuery query(QUrl(QString::fromUtf8(first)).query());
        QVERIFY2(query.hasQueryItem("resume"), first.constData());
        QCOMPARE(
            QJsonDocument::fromJson(query.queryItemValue("resume", QUrl::FullyDecoded).toUtf8())
                .object(),
            place.value("next").toObject());

        result = runCli(env, {"sync"}, &code);
        QCOMPARE(code, 0);
        auto db = LocalDb::openAt(dbPath);
        QCOMPARE(static_cast<int>(
                     db->scalar("SELECT COUNT(*) FROM cl_patients WHERE name LIKE 'بطيء %'")),
                 kPatients);
        QCOMPARE(ids(*db), ids(m_source->db()));
        QCOMPARE(static_cast<int>(
                     db->scalar("SELECT COUNT(*) FROM cl_patients WHERE phone = '0999000000'")),
                 edited.size());
        QVERIFY(db->get("cursor"));
        QVERIFY(!db->get("pull_place"));
    }
};

QTEST_GUILESS_MAIN(TestSlowLink)
#include "tst_slow_link.moc"
