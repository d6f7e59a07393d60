// Synchronisation between workstations of one workspace: numbering collisions, refusals,
// push batches, edits made during a push, dirty rows meeting pulled ones, and deletions.
#include "desk/core/db/local_db.h"
#include "desk/core/schema/schema.h"
#include "desk/testing/desk_probe.h"
#include "e2e.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace e2e;

namespace {
const QString kPassword = QStringLiteral("clinic-pass-2");

// A row that is not in the database gives an invalid QVariant instead of a failure, so a test that
// must know the row exists asks `find` or counts it.
QVariant column(Station& s, const QString& table, const QString& id, const QString& col) {
    const auto row = s->db().find(table, id);
    return row ? row->value(col) : QVariant();
}

// Reads the `_dirty` column: 1 while a local edit still waits to be sent, 0 once the row is
// settled, whether the server took it or refused it.
int dirty(Station& s, const QString& table, const QString& id) {
    return static_cast<int>(util::i(column(s, table, id, "_dirty")));
}

// The file number is the highest one in this workstation's own database plus one, or 1 in an empty
// table. Two workstations that have not yet heard of each other's patients therefore pick the same
// number: if both know 12 as the highest, both write 13. The collision tests rely on this.
QString newPatient(Station& s, const QString& name) {
    const qint64 next =
        util::i(s->db().scalar("SELECT COALESCE(MAX(file_no), 0) + 1 FROM cl_patients"));
    return s->db().insert("cl_patients", {{"name", name}, {"file_no", next}});
}

// The appointment starts now and is booked, with no queue number; a test that needs one sets it
// itself.
QString newAppointment(Station& s, const QString& patient, const QString& notes = {}) {
    return s->db().insert("cl_appointments", {{"patient_id", patient},
                                              {"starts_at", util::nowUtc()},
                                              {"status", "booked"},
                                              {"notes", notes}});
}

// Runs quorvel-desk over a workstation's data folder; answers its JSON and exit code.
QJsonObject runCli(const QString& dataDir, const QStringList& args, int* code) {
    // The caller gives up its own Station on the folder first. `waitForFinished` below does not
    // run this thread's event loop, so a Proxy living in this process could not answer the
    // program; the workstation has to be linked straight to the server.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program works on the folder of the Station under test, so it finds that workstation's
    // link and its unsent rows.
    env.insert("QUORVEL_DATA_DIR", dataDir);
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("QUORVEL_DESK_BIN"), args);
    if (!p.waitForFinished(120000)) p.kill();
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // The answer is the last line of standard output, and lines before it are ignored. With no
    // output at all, split still gives one empty element, so `last()` is valid and the result is
    // an empty object.
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return QJsonDocument::fromJson(lines.last()).object();
}

// The number of rows of `table` in each push request the proxy saw.
// The proxy's rule that holds every push until released.
Action holdPushes(const HttpRequest& r) {
    Action act;
    // A push is known by the end of its target. Pulls are matched with `contains("/changes")`
    // instead, because their target can go on with a query.
    if (r.target.endsWith("/push")) act.kind = Action::hold;
    return act;
}

// Synchronises `s` with its push held at the proxy, makes `edit` while the push travels,
// then lets it through and waits for the synchronisation; answers whether a push was held.
bool syncWithEditDuringPush(Proxy& proxy, Station& s, const std::function<void()>& edit) {
    // The spy and the rule are in place before the run starts, so the push can neither pass the
    // proxy nor be announced before anyone listens.
    QSignalSpy held(&proxy, &Proxy::held);
    proxy.setRule(holdPushes);
    auto running = s->syncNow();
    // The wait runs the event loop, which is what moves the synchronisation as far as its push.
    // The result is returned rather than checked here, because QVERIFY leaves its function with a
    // plain `return` and cannot be used in one that returns bool. The callers wrap the call in
    // QVERIFY.
    const bool wasHeld = held.wait(10000);
    edit();
    // The rule goes as well as the hold: releasing serves the push already waiting, and a later
    // push must not be stopped by the old rule.
    proxy.setRule({});
    proxy.release();
    await(std::move(running));
    return wasHeld;
}

// Gives one entry per push request since the last `clearSeen`, in the order they came. A push
// without rows of `table` adds 0 rather than being skipped, so the length of the list is also the
// number of pushes: {4000, 500} means two requests, and an empty list means none was sent.
QList<int> pushedCounts(const Proxy& proxy, const QString& table) {
    QList<int> out;
    for (const auto& r : proxy.seen())
        if (r.target.endsWith("/push"))
            out << static_cast<int>(QJsonDocument::fromJson(r.body)
                                        .object()
                                        .value("tables")
                                        .toObject()
                                        .value(table)
                                        .toArray()
                                        .size());
    return out;
}
} // namespace

// Runs two workstations, or one, against a single real server and compares their databases after
// each exchange. The server and its workspace are shared by the whole class, so rows written by
// one test are still there for the next. For that reason the tests look for the ids they created,
// or count by their own patient, and never expect a total for the clinic. A workstation whose
// traffic must be watched, held or altered is linked through a Proxy, and the other one goes
// straight to the server, so the proxy's record holds the first one's requests alone.
class TestSync final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Server m_server;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        // HOME moves to a temporary folder before the server and the workstations exist. `runCli`
        // copies the environment of this process, so the program it starts gets the same HOME.
        qputenv("HOME", m_home->path().toUtf8());
        // The members used below, owner, doctor and reception, all link with this one password.
        m_server.demo(kPassword);
        m_server.start();
    }
    // Qt Test calls this before each test function and each data row, so the rule on warnings is
    // set anew for every one of them.
    void init() { testsupport::failOnWarnings(); }

    // A synchronisation that brings nothing announces nothing, and neither it nor the push
    // that sends a change asks for another one: the idle workstation waits for its loop
    // (it used to synchronise, and every view to reload, every two seconds). What another
    // workstation changed is announced once.
    void anIdleWorkstationStaysQuiet() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        a->startLoop();
        await(a->syncNow());
        // The change timer is the one a local write starts to ask for a synchronisation. A timer
        // that does not exist counts as not running.
        const auto changeTimerRuns = [&a] {
            QTimer* t = DeskProbe::changeTimer(*a.desk);
            return t && t->isActive();
        };
        // The loop may have a run of its own under way; the measurements below start only when it
        // has ended.
        QTRY_VERIFY(!a->syncing());
        QVERIFY(!changeTimerRuns());

        // Created after the first synchronisations have settled, so that rows pulled by them are
        // not counted.
        QSignalSpy changes(&a->db(), &LocalDb::changed);
        const QDateTime activity = DeskProbe::lastActivity(*a.desk);
        await(a->syncNow());
        QCOMPARE(changes.count(), 0);
        QVERIFY(!changeTimerRuns());
        // An empty run must leave the time of last activity alone too; otherwise the workstation
        // would look busy because of its own polling.
        QCOMPARE(DeskProbe::lastActivity(*a.desk), activity);

        // A local write asks for a synchronisation; sending it asks for no other.
        newPatient(a, "مريض جديد");
        QVERIFY(changeTimerRuns());
        // Stopped by hand so that it cannot start a run of its own. If it is active again after
        // the next synchronisation, then sending the row, which also writes to the database, was
        // taken for a new local change.
        DeskProbe::changeTimer(*a.desk)->stop();
        await(a->syncNow());
        QCOMPARE(a->pending(), 0);
        QVERIFY(!changeTimerRuns());

        // Another workstation's patient: one notice, still no new synchronisation asked.
        newPatient(b, "مريض من الجهاز الثاني");
        await(b->syncNow());
        // Drops the signals raised by this workstation's own new patient and by sending it, so the
        // count below covers the pull alone.
        changes.clear();
        await(a->syncNow());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!changeTimerRuns());
        a->stopLoop();
    }

    // Two patients created apart with the same file number must end with different ones. The
    // workstation that synchronises first keeps its number, and the second gets another from the
    // server and is told so in its log.
    void offlinePatientsGetDistinctFileNumbers() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString pa = newPatient(a, "مريض من الجهاز الأول");
        const QString pb = newPatient(b, "مريض من الجهاز الثاني");
        // The collision is the precondition: without equal numbers here the rest would pass and
        // prove nothing.
        QCOMPARE(column(a, "cl_patients", pa, "file_no"), column(b, "cl_patients", pb, "file_no"));

        // The order decides who is renumbered. The first workstation's row reaches the server
        // first and keeps its number, the second's arrives with a number already taken, and the
        // third run brings the second patient back to the first workstation.
        await(a->syncNow());
        await(b->syncNow());
        await(a->syncNow());
        for (Station* s : {&a, &b}) {
            QCOMPARE((*s)->syncState(), SyncState::idle);
            QCOMPARE((*s)->pending(), 0);
            QCOMPARE(count(*s, "SELECT COUNT(*) FROM cl_patients WHERE id IN (?, ?)", {pa, pb}), 2);
            QVERIFY(util::i(column(*s, "cl_patients", pa, "file_no")) !=
                    util::i(column(*s, "cl_patients", pb, "file_no")));
        }
        // Being different is not enough: both databases must also hold the same number for the
        // renumbered patient.
        QCOMPARE(util::i(column(a, "cl_patients", pb, "file_no")),
                 util::i(column(b, "cl_patients", pb, "file_no")));
        // Taking the server's number is not a local edit. If it marked the row dirty, the
        // workstation would send it back in another push.
        QCOMPARE(dirty(b, "cl_patients", pb), 0);
        QVERIFY(!b->syncLog().isEmpty());
        const QJsonObject entry = b->syncLog().first();
        QCOMPARE(entry.value("type").toString(), QStringLiteral("renumbered"));
        QCOMPARE(entry.value("table").toString(), QStringLiteral("cl_patients"));
        QCOMPARE(entry.value("id").toString(), pb);
        // The message carries the new number, read from the row itself, since the test does not
        // fix which number the server picks.
        QCOMPARE(entry.value("text").toString(),
                 QStringLiteral("ملف مريض أُعطي الرقم ") +
                     QString::number(util::i(column(b, "cl_patients", pb, "file_no"))) +
                     QStringLiteral(" لأن رقمه استُخدم على جهاز آخر"));
        // The first workstation kept its number, so a renumbering must not head its log. The empty
        // case is tested first because `first()` needs an entry.
        QVERIFY(a->syncLog().isEmpty() ||
                a->syncLog().first().value("type").toString() != QLatin1String("renumbered"));
    }

    // Medical reports written offline on two workstations get distinct numbers, as files,
    // invoices and prescriptions do; the renumbered one is logged.
    void offlineReportsGetDistinctNumbers() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض التقارير");
        // The patient has to be on both workstations before they part, since each writes a report
        // for the same patient.
        await(a->syncNow());
        await(b->syncNow());
        // Numbers a report as `newPatient` numbers a file: the local highest plus one, so both
        // workstations choose the same value.
        const auto report = [&patient](Station& s) {
            const qint64 next = util::i(
                s->db().scalar("SELECT COALESCE(MAX(number), 0) + 1 FROM cl_medical_reports"));
            return s->db().insert("cl_medical_reports", {{"patient_id", patient},
                                                         {"kind", "report"},
                                                         {"number", next},
                                                         {"seen_on", "2025-03-02"}});
        };
        const QString ra = report(a);
        const QString rb = report(b);
        QCOMPARE(column(a, "cl_medical_reports", ra, "number"),
                 column(b, "cl_medical_reports", rb, "number"));
        await(a->syncNow());
        await(b->syncNow());
        await(a->syncNow());
        for (Station* s : {&a, &b}) {
            QCOMPARE((*s)->pending(), 0);
            QVERIFY(util::i(column(*s, "cl_medical_reports", ra, "number")) !=
                    util::i(column(*s, "cl_medical_reports", rb, "number")));
        }
        QCOMPARE(b->syncLog().first().value("type").toString(), QStringLiteral("renumbered"));
        // Only the beginning is compared, because the number that follows is the server's choice.
        QVERIFY(b->syncLog().first().value("text").toString().startsWith("تقرير طبي أُعطي الرقم"));
    }

    // A reception member may create a patient but not a visit. Both go out in one synchronisation:
    // the patient is taken, the visit is refused and logged, and the refusal does not make the
    // synchronisation itself fail.
    void receptionVisitComesBackRefused() {
        Station r;
        linkAndSync(r, m_server.url(), kReception, kPassword, kSlug);
        const QString patient = newPatient(r, "مريض الاستقبال");
        const QString visit =
            r->db().insert("cl_visits", {{"patient_id", patient}, {"status", "open"}});
        await(r->syncNow());
        // The state is idle, not an error: a refusal is an answer about one row, while the
        // exchange with the server succeeded.
        QCOMPARE(r->syncState(), SyncState::idle);
        QCOMPARE(r->syncLog().size(), 1);
        const QJsonObject entry = r->syncLog().first();
        QCOMPARE(entry.value("type").toString(), QStringLiteral("rejected"));
        QCOMPARE(entry.value("table").toString(), QStringLiteral("cl_visits"));
        QCOMPARE(entry.value("id").toString(), visit);
        QCOMPARE(entry.value("text").toString(),
                 QStringLiteral("لم يُقبل سجل من الزيارات: ليس من صلاحيات هذا المستخدم"));
        // The refused visit is settled like the accepted patient. Left dirty, it would be sent and
        // refused again on every run.
        QCOMPARE(dirty(r, "cl_visits", visit), 0);
        QCOMPARE(dirty(r, "cl_patients", patient), 0);
        // The log survives a restart.
        r.restart();
        QCOMPARE(r->syncLog().size(), 1);
    }

    // A row the server refuses no longer counts as pending; `sync` still fails and names it,
    // with its table's label and the reason, so a script never takes it for sent.
    void syncCommandListsRefusedRows_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("reason");
        // Both permission cases end with the same reason; only the table's label before it
        // differs.
        const QString notAllowed = QStringLiteral(": ليس من صلاحيات هذا المستخدم");
        QTest::newRow("reception's visit")
            << kReception << "cl_visits" << QVariantMap{{"status", "open"}}
            << QStringLiteral("لم يُقبل سجل من الزيارات") + notAllowed;
        QTest::newRow("reception's medical report")
            << kReception << "cl_medical_reports"
            << QVariantMap{{"kind", "report"}, {"issued_on", "2026-03-01"}, {"body", "راحة"}}
            << QStringLiteral("لم يُقبل سجل من التقارير الطبية") + notAllowed;
        // The doctor may write appointments, so this row is refused for its size alone: 300 * 1024
        // is 307,200 characters of one byte each in the notes. The message differs from the
        // permission cases accordingly.
        QTest::newRow("note past the row limit")
            << kDoctor << "cl_appointments"
            << QVariantMap{{"status", "booked"},
                           {"starts_at", util::nowUtc()},
                           {"notes", QString(300 * 1024, QLatin1Char('n'))}}
            << QStringLiteral("لم يقبل الخادم سجلاً من المواعيد: السجل أكبر مما يقبله الخادم");
    }
    void syncCommandListsRefusedRows() {
        QFETCH(QString, member);
        QFETCH(QString, table);
        QFETCH(QVariantMap, fields);
        QFETCH(QString, reason);
        Station s;
        linkAndSync(s, m_server.url(), member, kPassword, kSlug);
        const QString patient = newPatient(s, "مريض مرفوض");
        // The data rows leave the patient out because it is created here, on the workstation under
        // test. The patient is acceptable in each case, which is why exactly one refused row is
        // expected below.
        fields.insert("patient_id", patient);
        const QString id = s->db().insert(table, fields);
        // Closes the desk in this process before the command opens the same folder. The Station
        // object stays, and its folder with it.
        s.desk.reset();

        int code = -1;
        QJsonObject out = runCli(s.dir.path(), {"sync"}, &code);
        // Exit code 1 comes with state idle and nothing pending: a script that looked only at the
        // state or at the pending count would miss the refusal.
        QCOMPARE(code, 1);
        QCOMPARE(out.value("state").toString(), QStringLiteral("idle"));
        // The default of -1 tells a missing key from a real 0.
        QCOMPARE(out.value("pending").toInt(-1), 0);
        const QJsonArray refused = out.value("refused").toArray();
        QCOMPARE(refused.size(), 1);
        const QJsonObject row = refused.first().toObject();
        QCOMPARE(row.value("id").toString(), id);
        QCOMPARE(row.value("table_name").toString(), table);
        QCOMPARE(row.value("reason").toString(), reason);
        // Every message names the table by its Arabic label.
        QVERIFY2(reason.contains(row.value("table").toString()), qPrintable(reason));
        QVERIFY(!row.value("table").toString().startsWith("cl_"));
        QCOMPARE(out.value("log").toArray().size(), 1);

        // Refused once, it is not sent again unchanged: the next run has nothing to report.
        out = runCli(s.dir.path(), {"sync"}, &code);
        // The list of refused rows belongs to one run, so the exit code returns to 0 although the
        // row is still in the local database.
        QCOMPARE(code, 0);
        QCOMPARE(out.value("refused").toArray().size(), 0);
    }

    // More unsent rows than one push holds are split over several requests in the same
    // synchronisation, with nothing left pending: 4500 appointments leave as 4000 and then 500.
    void backlogLeavesInBatchesOf4000() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض المواعيد الكثيرة");
        QStringList ids;
        // All the inserts join one transaction through `&t`, so the rows appear together instead
        // of through 4500 separate writes.
        a->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 4500; ++k)
                ids << a->db().insert(
                    "cl_appointments",
                    {{"patient_id", patient}, {"starts_at", util::nowUtc()}, {"status", "booked"}},
                    &t);
        });
        proxy.clearSeen();
        await(a->syncNow());
        // The new patient travels in one of these two requests; a push of its own would add a
        // third entry to the list.
        QCOMPARE(pushedCounts(proxy, "cl_appointments"), (QList<int>{4000, 500}));
        QCOMPARE(a->pending(), 0);
        await(b->syncNow());
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_appointments WHERE patient_id = ?", {patient}),
                 4500);
    }

    // A backlog that leaves in rounds pulls once, after the last of them. The number the
    // server gave a row of the first round is taken here, an edit made here to a row of a
    // round still travelling goes with the next push, and what another workstation changed
    // meanwhile in a row of the first round arrives with the pull at the end.
    void aBacklogInRoundsKeepsWhatChangedMeanwhile() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString pa = newPatient(a, "مريض الدفعات");
        const QString pb = newPatient(b, "مريض الجهاز الثاني");
        QCOMPARE(column(a, "cl_patients", pa, "file_no"), column(b, "cl_patients", pb, "file_no"));
        // The second workstation takes the file number first, so the patient in the first
        // workstation's backlog is certain to be renumbered.
        await(b->syncNow());
        QStringList appts;
        a->db().tx([&](LocalDb::Tx& t) {
            for (int k = 0; k < 4500; ++k)
                appts << a->db().insert(
                    "cl_appointments",
                    {{"patient_id", pa}, {"starts_at", util::nowUtc()}, {"status", "booked"}}, &t);
        });
        // The second round waits at the proxy until the first is stored and settled.
        int pushes = 0;
        // The counter rises only for pushes, because `endsWith` is tested before `++pushes`; pulls
        // do not disturb it. It is captured by reference and must outlive the rule, which is
        // replaced before the function ends.
        proxy.setRule([&pushes](const HttpRequest& r) {
            Action act;
            if (r.target.endsWith("/push") && ++pushes == 2) act.kind = Action::hold;
            return act;
        });
        proxy.clearSeen();
        QSignalSpy held(&proxy, &Proxy::held);
        auto running = a->syncNow();
        // A longer wait than elsewhere: 4000 rows must be sent, stored and settled before the
        // second push reaches the proxy.
        QVERIFY(held.wait(30000));
        // The last appointment is among the 500 rows of the held request, so this edit is made
        // after the row was read for sending and before the server has answered.
        a->db().update("cl_appointments", appts.last(), {{"notes", "أثناء الإرسال"}});
        // The second workstation can edit `appts[1]` only after pulling it, which works because
        // the first round is already stored on the server. The synchronisation that follows the
        // edit sends it.
        await(b->syncNow());
        b->db().update("cl_appointments", appts[1], {{"notes", "من الجهاز الثاني"}});
        await(b->syncNow());
        proxy.setRule({});
        proxy.release();
        await(std::move(running));

        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(a->pending(), 0);
        // The third push, of a single row, is the last appointment again with the note written
        // while it travelled. It leaves within the same `syncNow`, so nothing is pending at the
        // end.
        QCOMPARE(pushedCounts(proxy, "cl_appointments"), (QList<int>{4000, 500, 1}));
        // No pull between the rounds; one after the last.
        QList<QByteArray> order;
        for (const auto& r : proxy.seen())
            if (r.target.endsWith("/push") || r.target.contains("/changes"))
                order << (r.target.endsWith("/push") ? "push" : "pull");
        // At least four requests: two rounds, the pull, and the push of the edited row, which
        // comes after that pull.
        QVERIFY(order.size() >= 4);
        QCOMPARE(order.mid(0, 3), (QList<QByteArray>{"push", "push", "pull"}));
        // The server's number for the patient of the first round, taken without a new push.
        const qint64 fileNo = util::i(column(a, "cl_patients", pa, "file_no"));
        // The number taken from the server differs from the one the second workstation holds, and
        // the row is clean, so it was not queued to be sent again.
        QVERIFY(fileNo != util::i(column(b, "cl_patients", pb, "file_no")));
        QCOMPARE(dirty(a, "cl_patients", pa), 0);
        // The whole log is searched, since other entries may stand before this one.
        bool logged = false;
        for (const QJsonObject& e : a->syncLog())
            logged = logged || (e.value("type").toString() == QLatin1String("renumbered") &&
                                e.value("id").toString() == pa);
        QVERIFY(logged);
        // The first workstation's own copy of this row was already settled, so the pull may
        // replace it; the row edited here keeps its local note.
        QCOMPARE(util::s(column(a, "cl_appointments", appts[1], "notes")),
                 QStringLiteral("من الجهاز الثاني"));
        QCOMPARE(util::s(column(a, "cl_appointments", appts.last(), "notes")),
                 QStringLiteral("أثناء الإرسال"));

        await(b->syncNow());
        QCOMPARE(util::i(column(b, "cl_patients", pa, "file_no")), fileNo);
        QCOMPARE(util::s(column(b, "cl_appointments", appts.last(), "notes")),
                 QStringLiteral("أثناء الإرسال"));
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_appointments WHERE patient_id = ?", {pa}), 4500);
    }

    // An answer to a push settles only what was sent. A row changed after it was sent must stay
    // dirty, or the second text would never leave this workstation.
    void rowEditedDuringPushStaysDirty() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض التعديل");
        const QString appt = newAppointment(a, patient, "قبل");
        QVERIFY(syncWithEditDuringPush(proxy, a, [&] {
            a->db().update("cl_appointments", appt, {{"notes", "بعد"}});
        }));
        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(dirty(a, "cl_appointments", appt), 1);
        // The patient went in the same push and was not touched meanwhile, so it is settled; the
        // one pending change is the appointment.
        QCOMPARE(dirty(a, "cl_patients", patient), 0);
        QCOMPARE(a->pending(), 1);

        await(a->syncNow());
        QCOMPARE(a->pending(), 0);
        await(b->syncNow());
        QCOMPARE(util::s(column(b, "cl_appointments", appt, "notes")), QStringLiteral("بعد"));
    }

    // A synced row edited, then edited again while that edit travels: the second edit starts
    // from the version sent, so its push is no conflict with this workstation's own.
    void anEditDuringItsPushIsNoConflictWithItself() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض التعديلين");
        const QString appt = newAppointment(a, patient, "أولى");
        // The server must know the row first, so that what follows is an edit of a stored version
        // and not a new row.
        await(a->syncNow());
        a->db().update("cl_appointments", appt, {{"notes", "ثانية"}});
        QVERIFY(syncWithEditDuringPush(proxy, a, [&] {
            a->db().update("cl_appointments", appt, {{"notes", "ثالثة"}});
        }));
        QCOMPARE(dirty(a, "cl_appointments", appt), 1);
        await(a->syncNow());
        QCOMPARE(a->pending(), 0);
        // The texts would arrive even after a conflict with the workstation's own version, so the
        // log is checked as well as the result.
        for (const QJsonObject& e : a->syncLog())
            QVERIFY2(e.value("type").toString() != QLatin1String("conflict"),
                     qPrintable(e.value("text").toString()));
        await(b->syncNow());
        QCOMPARE(util::s(column(b, "cl_appointments", appt, "notes")), QStringLiteral("ثالثة"));
    }

    // The same with a queue number the server replaced on the way: the version sent is the
    // renumbered one, so the next push is still no conflict.
    void aRenumberedRowEditedDuringItsPushIsNoConflict() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض الدور");
        const QString appt = newAppointment(a, patient);
        await(a->syncNow());
        // The second workstation must have the patient before it can write an appointment for
        // them.
        await(b->syncNow());
        // Takes queue number 1 and reaches the server first. The other workstation does not pull
        // before choosing its own number, so it picks 1 as well and the server gives it 2.
        const QString first = b->db().insert("cl_appointments", {{"patient_id", patient},
                                                                 {"starts_at", util::nowUtc()},
                                                                 {"status", "arrived"},
                                                                 {"queue_no", 1}});
        await(b->syncNow());
        a->db().update("cl_appointments", appt, {{"status", "arrived"}, {"queue_no", 1}});
        QVERIFY(syncWithEditDuringPush(proxy, a, [&] {
            a->db().update("cl_appointments", appt, {{"notes", "في الانتظار"}});
        }));
        // The server's number is taken although the row was edited while it travelled: 2 replaces
        // the 1 written here, and the note added meanwhile stays.
        QCOMPARE(util::i(column(a, "cl_appointments", appt, "queue_no")), 2);
        await(a->syncNow());
        QCOMPARE(a->pending(), 0);
        for (const QJsonObject& e : a->syncLog())
            QVERIFY2(e.value("type").toString() != QLatin1String("conflict"),
                     qPrintable(e.value("text").toString()));
        await(b->syncNow());
        QCOMPARE(util::i(column(b, "cl_appointments", appt, "queue_no")), 2);
        QCOMPARE(util::i(column(b, "cl_appointments", first, "queue_no")), 1);
        QCOMPARE(util::s(column(b, "cl_appointments", appt, "notes")),
                 QStringLiteral("في الانتظار"));
    }

    // A pulled row that meets unsent local edits does not overwrite them, except for the patient's
    // balance, which is taken from the server. The row stays dirty, so the local edit is still
    // sent later.
    void dirtyRowKeepsLocalFieldsButTakesServerBalance() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "الاسم الأول");
        const QString appt = newAppointment(a, patient, "ملاحظة أولى");
        await(a->syncNow());
        await(b->syncNow());

        // Edits both rows without synchronising, so that they are dirty when the other
        // workstation's changes arrive.
        b->db().update("cl_patients", patient, {{"name", "اسم محلي"}});
        b->db().update("cl_appointments", appt, {{"notes", "ملاحظة محلية"}});
        a->db().insert("cl_invoices", {{"patient_id", patient},
                                       {"number", 9001},
                                       {"subtotal", 1500},
                                       {"discount", 0},
                                       {"total", 1500},
                                       {"paid", 500},
                                       {"issued_at", util::nowUtc()}});
        a->db().update("cl_appointments", appt, {{"notes", "ملاحظة من الجهاز الأول"}});
        await(a->syncNow());
        await(a->syncNow());
        const double balance = util::n(column(a, "cl_patients", patient, "balance"));
        // The test does not write the balance itself; it follows from the invoice of 1500 with 500
        // paid. It must not be zero, or an untouched balance on the other workstation could pass
        // the comparison below.
        QVERIFY(balance != 0);

        // Pulls without pushing. A full synchronisation would send the local edits first, and the
        // pulled rows would no longer meet dirty ones.
        await(DeskProbe::pullOnly(*b.desk));
        QCOMPARE(util::s(column(b, "cl_patients", patient, "name")), QStringLiteral("اسم محلي"));
        QCOMPARE(util::n(column(b, "cl_patients", patient, "balance")), balance);
        QCOMPARE(dirty(b, "cl_patients", patient), 1);
        QCOMPARE(util::s(column(b, "cl_appointments", appt, "notes")),
                 QStringLiteral("ملاحظة محلية"));
        QCOMPARE(dirty(b, "cl_appointments", appt), 1);
        // The invoice has no local version here, so it arrives in full beside the two protected
        // rows.
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_invoices WHERE patient_id = ?", {patient}), 1);
    }

    // An invoice arrives with its complete set of lines, and that set replaces the one held
    // before. If a pull only added lines, the second workstation would end with 3 + 1 = 4 instead
    // of 1.
    void pulledInvoiceReplacesItsLines() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض الفاتورة");
        QString invoice;
        a->db().tx([&](LocalDb::Tx& t) {
            invoice = a->db().insert(
                "cl_invoices",
                {{"patient_id", patient}, {"number", 9100}, {"total", 300}, {"paid", 300}}, &t);
            for (int k = 0; k < 3; ++k)
                a->db().insert("cl_invoice_lines",
                               {{"invoice_id", invoice},
                                {"name", "خدمة"},
                                {"qty", 1},
                                {"price", 100},
                                {"total", 100}},
                               &t);
        });
        await(a->syncNow());
        await(b->syncNow());
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_invoice_lines WHERE invoice_id = ?", {invoice}),
                 3);

        // The lines are exchanged and the invoice updated in one transaction, so no
        // synchronisation can see the invoice between its old lines and its new one.
        a->db().tx([&](LocalDb::Tx& t) {
            a->db().exec("DELETE FROM cl_invoice_lines WHERE invoice_id = ?", {invoice});
            a->db().insert("cl_invoice_lines",
                           {{"invoice_id", invoice},
                            {"name", "خدمة واحدة"},
                            {"qty", 1},
                            {"price", 300},
                            {"total", 300}},
                           &t);
            a->db().update("cl_invoices", invoice, {{"notes", "سطر واحد"}}, &t);
        });
        await(a->syncNow());
        await(b->syncNow());
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_invoice_lines WHERE invoice_id = ?", {invoice}),
                 1);
        // Replacing the lines during a pull must not make the invoice look edited on the receiving
        // workstation.
        QCOMPARE(dirty(b, "cl_invoices", invoice), 0);
    }

    // A deletion is a change that travels like an edit. On the receiving side it removes a clean
    // row but leaves a row that has unsent edits.
    void deletionsTravelBothWaysAndSpareDirtyRows() {
        Station a, b;
        linkAndSync(a, m_server.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        const QString patient = newPatient(a, "مريض الحذف");
        const QString gone =
            a->db().insert("cl_payments", {{"patient_id", patient}, {"amount", 100}});
        const QString kept =
            a->db().insert("cl_payments", {{"patient_id", patient}, {"amount", 200}});
        const QString fromB = newAppointment(a, patient);
        await(a->syncNow());
        await(b->syncNow());
        QCOMPARE(count(b, "SELECT COUNT(*) FROM cl_payments WHERE patient_id = ?", {patient}), 2);

        a->db().remove("cl_payments", gone);
        a->db().remove("cl_payments", kept);
        // Each deleted row counts as pending until the server has been told, although the row
        // itself is gone.
        QCOMPARE(a->db().pending(), 2);
        await(a->syncNow());
        // The record of a deletion is kept only until it has been sent.
        QCOMPARE(count(a, "SELECT COUNT(*) FROM _deletions"), 0);
        // Edited here before this workstation hears of the deletion. The pull alone follows, so
        // the edit is still unsent when the deletion arrives.
        b->db().update("cl_payments", kept, {{"note", "عدّلت هنا"}});
        await(DeskProbe::pullOnly(*b.desk));
        QVERIFY(!b->db().find("cl_payments", gone));
        QVERIFY(b->db().find("cl_payments", kept));

        // The other direction: a row created on the first workstation is deleted on the second.
        b->db().remove("cl_appointments", fromB);
        await(b->syncNow());
        await(a->syncNow());
        QVERIFY(!a->db().find("cl_appointments", fromB));
    }

    // A saved profile edit is a change of its own: it counts as pending, survives a pull,
    // keeps unlinking from wiping it, leaves without any row beside it, and reaches the
    // other workstations through the server.
    void workspaceEditLeavesOnItsOwnAndCrossesToAnotherStation() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        a->changeWorkspace({{"latitude", 33.5138}, {"longitude", 36.2765}});
        // Two fields of the profile count as one pending change.
        QCOMPARE(a->pending(), 1);

        await(DeskProbe::pullOnly(*a.desk));
        // The pulled profile must not cover the unsent edit, neither in the copy the desk holds in
        // memory nor in the one stored in the database.
        QCOMPARE(a->workspace().value("latitude").toDouble(), 33.5138);
        QCOMPARE(a->db().getJson("workspace").value().value("longitude").toDouble(), 36.2765);

        // Only pushes get the 503; pulls and other requests reach the server through a default
        // Action.
        proxy.setRule([](const HttpRequest& r) {
            return r.target.endsWith("/push") ? Action{Action::respond, 503, "{}"} : Action{};
        });
        // Relinking first has to send what is pending. As the push fails, it answers with a
        // message, and the link and the pending change are kept.
        const auto refusal = await(a->relinkFromLock());
        QVERIFY(refusal && !refusal->isEmpty());
        QCOMPARE(a->syncState(), SyncState::offline);
        QCOMPARE(a->pending(), 1);
        QVERIFY(a->db().getJson("link"));

        proxy.setRule({});
        proxy.clearSeen();
        await(a->syncNow());
        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(a->pending(), 0);
        QVERIFY(!a->db().get("workspace_changes"));
        // Keeps the body of the last push, which must carry the profile edit and no table rows.
        QJsonObject sent;
        for (const auto& r : proxy.seen())
            if (r.target.endsWith("/push")) sent = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(sent.value("workspace").toObject().value("latitude").toDouble(), 33.5138);
        QVERIFY(sent.value("tables").toObject().isEmpty());

        await(b->syncNow());
        QCOMPARE(b->workspace().value("latitude").toDouble(), 33.5138);
        QCOMPARE(b->workspace().value("longitude").toDouble(), 36.2765);
        // A later synchronisation must not bring an older profile back over the value that was
        // sent.
        await(a->syncNow());
        QCOMPARE(a->workspace().value("latitude").toDouble(), 33.5138);
    }

    // A row the server refuses never holds back the rows beside it: the good ones land, the
    // refused one is logged, pending drains and it is not sent again unchanged. The proxy
    // stands for a server that reports such a row in "problems" (the server may also refuse
    // the whole request today).
    void refusedRowBesideTenGoodOnes() {
        Proxy proxy(m_server.url());
        Station a, b;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        linkAndSync(b, m_server.url(), kDoctor, kPassword, kSlug);
        QStringList good;
        for (int k = 0; k < 10; ++k)
            good << newPatient(a, QStringLiteral("مريض سليم %1").arg(k));
        const QString bad = QStringLiteral("not-a-row-id");
        a->db().insert("cl_patients", {{"id", bad}, {"name", "سجل معطوب"}});
        // Gives the push a second table, which the check of the order below needs.
        newAppointment(a, good.first());
        proxy.setRule([bad](const HttpRequest& r) {
            Action a;
            // A push without the bad row goes through untouched, so the rule can stay in place for
            // the later synchronisation.
            if (!r.target.endsWith("/push") || !r.body.contains(bad.toUtf8())) return a;
            // Takes the bad row out on its way to the server, which then stores the ten good ones
            // and the appointment.
            a.editRequest = [bad](const QByteArray& body) {
                QJsonObject o = QJsonDocument::fromJson(body).object();
                QJsonObject tables = o.value("tables").toObject();
                QJsonArray kept;
                for (const auto& v : tables.value("cl_patients").toArray())
                    if (v.toObject().value("id").toString() != bad) kept.append(v);
                tables.insert("cl_patients", kept);
                o.insert("tables", tables);
                return QJsonDocument(o).toJson(QJsonDocument::Compact);
            };
            // Adds the refusal to the server's real answer and keeps any problems already in it,
            // so the workstation sees one answer with both results.
            a.editAnswer = [bad](const QByteArray& body) {
                QJsonObject o = QJsonDocument::fromJson(body).object();
                QJsonArray problems = o.value("problems").toArray();
                problems.append(
                    QJsonObject{{"table", "cl_patients"}, {"id", bad}, {"reason", "invalid_id"}});
                o.insert("problems", problems);
                return QJsonDocument(o).toJson(QJsonDocument::Compact);
            };
            return a;
        });
        await(a->syncNow());
        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(a->pending(), 0);
        const QJsonObject entry = a->syncLog().first();
        QCOMPARE(entry.value("type").toString(), QStringLiteral("rejected"));
        QCOMPARE(entry.value("id").toString(), bad);
        QCOMPARE(entry.value("text").toString(), QStringLiteral("لم يقبل الخادم سجلاً من المرضى"));
        QVERIFY(a->db().find("cl_patients", bad)); // kept here as written

        // The tables of a push go in the order the server applies them.
        QByteArray body;
        for (const auto& r : proxy.seen())
            if (r.target.endsWith("/push")) body = r.body;
        // The order is read from the raw bytes. QJsonObject sorts its keys, so a parsed body would
        // show `cl_appointments` before `cl_patients` whatever had been sent.
        QVERIFY(body.indexOf("\"cl_patients\":") >= 0);
        QVERIFY(body.indexOf("\"cl_patients\":") < body.indexOf("\"cl_appointments\":"));
        qsizetype last = -1;
        // Walks the tables in schema order and requires each one found to start further on than
        // the one before it. Tables missing from this push are skipped. Starting from -1 lets the
        // first one found stand anywhere.
        for (const TableDef& t : Schema::forKind()) {
            const qsizetype at = body.indexOf("\"" + t.name.toUtf8() + "\":[");
            if (at < 0) continue;
            QVERIFY2(at > last, qPrintable(t.name));
            last = at;
        }

        await(b->syncNow());
        for (const QString& id : good)
            QVERIFY(b->db().find("cl_patients", id));
        QVERIFY(!b->db().find("cl_patients", bad));

        proxy.clearSeen();
        await(a->syncNow());
        // Not one push is expected, rather than a push without the bad row: everything is settled,
        // so there is nothing to send.
        for (const auto& r : proxy.seen())
            QVERIFY(!r.target.endsWith("/push"));
        QCOMPARE(a->syncLog().size(), 1);
        QCOMPARE(a->syncState(), SyncState::idle);
    }

    // Text that is not valid UTF-8 reads back changed; the row is still sent once and then
    // counts as sent.
    void invalidUtf8RowIsSentOnce() {
        Proxy proxy(m_server.url());
        Station a;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        const QString id = newPatient(a, "مريض");
        // Written by SQL, since a QString could not carry these bytes unchanged. The row is still
        // unsent from `newPatient`, so the next run has to push it.
        a->db().exec("UPDATE cl_patients SET name = CAST(X'41FF42C3' AS TEXT) WHERE id = ?", {id});
        proxy.clearSeen();
        await(a->syncNow());
        QCOMPARE(a->syncState(), SyncState::idle);
        QCOMPARE(a->pending(), 0);
        // The text read back differs from the stored bytes. If that difference counted as an edit
        // made during the push, the row would stay dirty and be sent again on every run.
        QCOMPARE(dirty(a, "cl_patients", id), 0);
        QCOMPARE(pushedCounts(proxy, "cl_patients"), QList<int>{1});
        proxy.clearSeen();
        await(a->syncNow());
        // An empty list means no push at all; a push without patients would give {0}.
        QCOMPARE(pushedCounts(proxy, "cl_patients"), QList<int>{});
    }

    // Asking for a synchronisation while one is running starts no second run beside it. The
    // request is remembered, and one more pass follows when the current one ends.
    void requestDuringRunAddsOnePass() {
        Proxy proxy(m_server.url());
        Station a;
        linkAndSync(a, proxy.url(), kOwner, kPassword, kSlug);
        newPatient(a, "مريض التزامن");
        QSignalSpy held(&proxy, &Proxy::held);
        proxy.setRule(holdPushes);
        proxy.clearSeen();
        // Held at its push, the first run is certain to be still under way when the second request
        // is made.
        auto first = a->syncNow();
        QVERIFY(held.wait(10000));
        QVERIFY(a->syncing());
        auto second = a->syncNow();
        QVERIFY(DeskProbe::again(*a.desk));
        proxy.setRule({});
        proxy.release();
        // The second request is awaited first: once it is answered, the extra pass must be over as
        // well, so nothing is running any more.
        await(std::move(second));
        QVERIFY(!a->syncing());
        await(std::move(first));
        int pulls = 0;
        for (const auto& r : proxy.seen())
            pulls += r.target.contains("/changes") ? 1 : 0;
        // One pull for each pass. A request that was dropped would leave 1, and one that kept
        // asking again would give more than 2.
        QCOMPARE(pulls, 2);
        QCOMPARE(a->pending(), 0);
    }
};

// The timers, signal spies and network traffic need an event loop but no GUI, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
