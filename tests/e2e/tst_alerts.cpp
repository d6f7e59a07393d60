// Notices and desktop alerts over a private D-Bus session with a stand-in notification
// server: one-time announcement of server notices, local alerts once per key, the clinic's
// after-sync alerts, and a click on a notification reaching the click handler.
#include "clinic/core/alerts/clinic_alerts.h"
#include "desk/core/alerts/alerts.h"
#include "desk/core/db/local_db.h"
#include "desk/testing/desk_probe.h"
#include "e2e.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace e2e;

namespace {
// demo() gets this same password, and each linkAndSync and signIn call below uses it, so the two
// sides must change together.
const QString kPassword = QStringLiteral("clinic-pass-5");
// Serves as the bus name and, in invoke(), as the interface name, which this protocol spells
// alike. The Q_CLASSINFO string below must match it too.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// What one Notify call carried, cut down to the parts the tests compare. Notify fills it by
// position, so the order app, title, body, actions matters.
struct Shown {
    QString app, title, body;
    QStringList actions;
};
} // namespace

// The desktop's notification server, as far as the workstation uses it.
class FakeNotifier final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Filled from the event loop, so a test has to let the loop run before it reads the list.
    // Emptied by init() and again inside tests after the steps that may notify on their own.
    QList<Shown> shown;
    // Not reset between tests, so an id is never handed out twice in a run. The first one is 1,
    // since the protocol does not allow 0.
    uint lastId = 0;

public Q_SLOTS:
    // The parameter types make up the D-Bus signature (uint is u, QStringList is as, QVariantMap
    // is a{sv}); changing one would keep a client's call from finding this slot. A call that
    // replaces an earlier notification is still appended as a new entry.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        shown.append({app, summary, body, actions});
        return ++lastId;
    }
    // A client may leave actions out for a server that does not list them, and the click test
    // needs the default action to be sent.
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // Qt sends the non-const reference parameters back as further reply values after the return
    // value, which gives the four strings the protocol expects.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};

// The bus, the notifier and the server live for the whole run, while each test links its own
// Station. Notices and rows from one test therefore stay on the server for the next, and the tests
// compare titles or clear the list instead of expecting an empty server.
class TestAlerts final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    QProcess m_bus;
    FakeNotifier m_notifier;
    Server m_server;

    // Sends what a desktop sends when the body of a notification is clicked. It is a broadcast
    // from the connection that owns the service name, so the receiver has to compare the id with
    // its own.
    void invoke(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, "ActionInvoked");
        signal << id << QStringLiteral("default");
        QDBusConnection(QStringLiteral("notifier")).send(signal);
    }

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<QTemporaryDir>();
        // Set before the bus and any Station start, so that paths derived from HOME fall into the
        // temporary folder.
        qputenv("HOME", m_home->path().toUtf8());
        // With --nofork the daemon stays this QProcess's own child, so kill() in cleanupTestCase
        // really ends it. --print-address writes the address to standard output.
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address"});
        // A skip here skips all test functions, so a machine without the daemon reports no
        // failure.
        if (!m_bus.waitForStarted(5000)) QSKIP("dbus-daemon is not available");
        QByteArray address;
        // The address may arrive in pieces and its newline marks the end. The loop gives up after
        // 50 waits of 100 ms, about 5 s.
        for (int k = 0; k < 50 && !address.contains('\n'); ++k) {
            m_bus.waitForReadyRead(100);
            address += m_bus.readAllStandardOutput();
        }
        address = address.trimmed();
        QVERIFY(!address.isEmpty());
        // Qt opens the shared session bus connection once per process, at first use, so the
        // address has to be in place before the alerts code asks for it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // A named connection of its own, apart from the shared session bus: calls and signals then
        // pass through the daemon as they would between two programs.
        QDBusConnection own = QDBusConnection::connectToBus(QString::fromUtf8(address), "notifier");
        QVERIFY(own.isConnected());
        // The object is registered before the name is claimed, so whoever sees the service also
        // finds the object behind it.
        QVERIFY(own.registerObject(kPath, &m_notifier, QDBusConnection::ExportAllSlots));
        QVERIFY(own.registerService(kService));

        m_server.demo(kPassword);
        m_server.start();
    }
    void cleanupTestCase() {
        // Closed by name, because the local handle in initTestCase going out of scope did not
        // close it.
        QDBusConnection::disconnectFromBus("notifier");
        m_bus.kill();
        // Waits for the killed daemon to end, so that m_bus is not destroyed with a running
        // process.
        m_bus.waitForFinished(5000);
    }
    void init() {
        testsupport::failOnWarnings();
        // Runs before every test function and every data row, so counts start from zero.
        m_notifier.shown.clear();
    }

    // Qt Test runs functions in declaration order, so this one comes first. It holds this file's
    // one call of Alerts::init; running a later function by itself leaves that call out.
    void clickOnOurNotificationReachesHandler() {
        Alerts::init("Quorvel Clinic");
        QVERIFY(Alerts::enabled());
        int clicks = 0;
        Alerts::onClick([&clicks] { ++clicks; });
        Alerts::show("عنوان", "نص");
        // Notify is served by this same thread's event loop, so the check has to poll; a plain
        // compare right after show() would be too early.
        QTRY_COMPARE(m_notifier.shown.size(), 1);
        QCOMPARE(m_notifier.shown[0].app, QStringLiteral("Quorvel Clinic"));
        QCOMPARE(m_notifier.shown[0].title, QStringLiteral("عنوان"));
        QCOMPARE(m_notifier.shown[0].body, QStringLiteral("نص"));
        QVERIFY(m_notifier.shown[0].actions.contains("default"));
        QTest::qWait(50);                // lets the id of the notification come back
        // With lastId at 1 this sends 101 and then 1. A handler that ignored the id would count
        // both clicks.
        invoke(m_notifier.lastId + 100); // not ours
        invoke(m_notifier.lastId);
        QTRY_COMPARE(clicks, 1);
        // The handler holds a reference to the local counter, so it is removed before the counter
        // goes out of scope.
        Alerts::onClick({});
    }

    void noticesAreAnnouncedOnce() {
        Station s;
        linkAndSync(s, m_server.url(), "owner@shifa.example", kPassword, kSlug);
        // Shows that the first synchronisation already went through the notices and stored its
        // record. Without this, the zero below could just mean that nothing had been loaded yet.
        QVERIFY(DeskProbe::noticesAt(*s.desk));
        QVERIFY(s->db().getJson("toasted"));
        QCOMPARE(m_notifier.shown.size(), 0); // a fresh workstation announces no backlog

        // Two new notices are announced one by one under their own titles; the four added further
        // down are folded into one.
        for (const QString& title : {QStringLiteral("إشعار أول"), QStringLiteral("إشعار ثان")})
            m_server.admin(
                {"add-notice", "--workspace", kSlug, "--title", title, "--body", "تفاصيل"});
        await(s->loadNotices());
        QTRY_COMPARE(m_notifier.shown.size(), 2);
        QStringList titles{m_notifier.shown[0].title, m_notifier.shown[1].title};
        // Sorted because the order of the two announcements is not part of what is tested.
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("إشعار أول"), QStringLiteral("إشعار ثان")}));
        await(s->loadNotices());
        // An unwanted notification would arrive late, so the unchanged count is checked after a
        // pause.
        QTest::qWait(100);
        QCOMPARE(m_notifier.shown.size(), 2);

        m_notifier.shown.clear();
        // Four new notices in one load give one notification: its title carries the count and its
        // body the title of one notice.
        for (int k = 1; k <= 4; ++k)
            m_server.admin(
                {"add-notice", "--workspace", kSlug, "--title", QStringLiteral("دفعة %1").arg(k)});
        await(s->loadNotices());
        QTRY_COMPARE(m_notifier.shown.size(), 1);
        QCOMPARE(m_notifier.shown[0].title, QStringLiteral("4 تنبيهات جديدة"));
        // The expected body is the first notice of this batch in the order of notices(), looked up
        // there so that the test does not fix which of the four comes first.
        QString firstNew;
        for (const auto& n : s->notices())
            if (n.value("title").toString().startsWith(QStringLiteral("دفعة"))) {
                firstNew = n.value("title").toString();
                break;
            }
        QCOMPARE(m_notifier.shown[0].body, firstNew);
        // Two and four notices were added above, which makes six; the shared server may hold more.
        QVERIFY(s->unread() >= 6);
        await(s->readNotices());
        QCOMPARE(s->unread(), 0);
    }

    // A notice the server already counts as read is not announced, whether its flag comes
    // as true or as 1; an unread one is.
    void readNoticesAreNotAnnounced_data() {
        QTest::addColumn<QJsonValue>("read");
        QTest::addColumn<bool>("announced");
        QTest::newRow("true") << QJsonValue(true) << false;
        QTest::newRow("1") << QJsonValue(1) << false;
        // The text "1" counts as read as well, beside the boolean and the number.
        QTest::newRow("\"1\"") << QJsonValue(QStringLiteral("1")) << false;
        QTest::newRow("false") << QJsonValue(false) << true;
        QTest::newRow("0") << QJsonValue(0) << true;
    }
    void readNoticesAreNotAnnounced() {
        QFETCH(QJsonValue, read);
        QFETCH(bool, announced);
        Proxy proxy(m_server.url());
        Station s;
        linkAndSync(s, proxy.url(), "owner@shifa.example", kPassword, kSlug);
        // The row's tag goes into the title, so each row looks for a notice of its own.
        const QString title =
            QStringLiteral("إشعار %1").arg(QString::fromUtf8(QTest::currentDataTag()));
        // Added after the link, because a fresh workstation announces no backlog: added earlier,
        // it would stay silent in the unread rows too.
        m_server.admin({"add-notice", "--workspace", kSlug, "--title", title});
        // Requests other than the notices call get a default Action and pass unchanged. The flag
        // is captured by value, since the edit runs later, when the answer comes through.
        proxy.setRule([read](const HttpRequest& r) {
            Action a;
            if (r.method == "GET" && r.target.contains("/notices"))
                a.editAnswer = [read](const QByteArray& body) {
                    QJsonObject answer = QJsonDocument::fromJson(body).object();
                    QJsonArray list;
                    // The loop works on copies, so the edited notices are collected in a new array
                    // that replaces the old one. Notices left by earlier tests get the same flag.
                    for (const QJsonValue& v : answer.value("notices").toArray()) {
                        QJsonObject n = v.toObject();
                        n.insert("read", read);
                        list.append(n);
                    }
                    answer.insert("notices", list);
                    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
                };
            return a;
        });
        m_notifier.shown.clear();
        await(s->loadNotices());
        // The notice must be in the list in all rows; otherwise silence could just mean that it
        // never arrived.
        bool listed = false;
        for (const auto& n : s->notices())
            listed = listed || n.value("title").toString() == title;
        QVERIFY(listed);
        // Counts by title, so an announcement of some other notice cannot change the result.
        const auto shown = [this, &title] {
            int n = 0;
            for (const Shown& e : m_notifier.shown)
                n += e.title == title ? 1 : 0;
            return n;
        };
        if (announced) {
            QTRY_COMPARE(shown(), 1);
        } else {
            // Polling for zero would succeed at once, so the silent rows wait a fixed time first.
            QTest::qWait(300);
            QCOMPARE(shown(), 0);
        }
    }

    void clinicAlertsRaiseOncePerKey() {
        Station s;
        linkAndSync(s, m_server.url(), "doctor@shifa.example", kPassword, kSlug);
        await(s->signIn("doctor@shifa.example", kPassword));
        // From here the test asks for each synchronisation itself, so the loop cannot add one
        // between the steps.
        s->stopLoop();
        await(s->syncNow());
        // The alerts depend on the role: the doctor hears of arrivals, the reception below of
        // finished visits.
        QVERIFY(s->isDoctor());
        m_notifier.shown.clear();
        const QString patient = s->db().insert("cl_patients", {{"name", "سلمى"}});
        // Both appointments have the same patient and status and differ in the queue number: 3
        // appears in the body, 0 gives the body without a number. Two alerts for one patient also
        // show that the key is not the patient.
        s->db().insert("cl_appointments", {{"patient_id", patient},
                                           {"starts_at", util::nowUtc()},
                                           {"status", "arrived"},
                                           {"queue_no", 3}});
        s->db().insert("cl_appointments", {{"patient_id", patient},
                                           {"starts_at", util::nowUtc()},
                                           {"status", "arrived"},
                                           {"queue_no", 0}});
        await(clinicAlerts(*s.desk));
        // The second pass finds the same two appointments and must stay silent, so the count is 2
        // and not 4.
        await(clinicAlerts(*s.desk));
        QTRY_COMPARE(m_notifier.shown.size(), 2);
        QStringList bodies{m_notifier.shown[0].body, m_notifier.shown[1].body};
        bodies.sort();
        QCOMPARE(bodies, (QStringList{QStringLiteral("رقم الدور 3 — في قائمة الانتظار."),
                                      QStringLiteral("في قائمة الانتظار.")}));
        // Either entry would do here, as both appointments belong to the same patient.
        QCOMPARE(m_notifier.shown[0].title, QStringLiteral("وصل سلمى"));

        // The reception is told about visits finished today without a live invoice.
        Station r;
        linkAndSync(r, m_server.url(), "reception@shifa.example", kPassword, kSlug);
        await(r->signIn("reception@shifa.example", kPassword));
        r->stopLoop();
        await(r->syncNow());
        m_notifier.shown.clear();
        const QString p2 = r->db().insert("cl_patients", {{"name", "كريم"}});
        // Two finished visits of one patient; one gets a live invoice and must not be announced.
        const QString billed = r->db().insert(
            "cl_visits", {{"patient_id", p2}, {"status", "done"}, {"finished_at", util::nowUtc()}});
        const QString unbilled = r->db().insert(
            "cl_visits", {{"patient_id", p2}, {"status", "done"}, {"finished_at", util::nowUtc()}});
        r->db().insert("cl_invoices", {{"patient_id", p2}, {"visit_id", billed}, {"total", 10}});
        // A deleted invoice keeps its row with deleted_at set, and must not count as billing the
        // visit.
        const QString deleted = r->db().insert(
            "cl_invoices",
            {{"patient_id", p2}, {"visit_id", unbilled}, {"deleted_at", util::nowUtc()}});
        Q_UNUSED(deleted);
        // Here the alerts run as a hook of syncNow() instead of being called directly, which
        // covers the path after a synchronisation.
        r->hooks().append([&r]() { return clinicAlerts(*r.desk); });
        await(r->syncNow());
        QTRY_COMPARE(m_notifier.shown.size(), 1);
        QCOMPARE(m_notifier.shown[0].title, QStringLiteral("انتهت معاينة كريم"));
        QCOMPARE(m_notifier.shown[0].body, QStringLiteral("جاهز للفاتورة في «الصندوق والفواتير»."));
        // Both visits would give the same title, so the stored key is what proves that the
        // unbilled one was announced.
        QVERIFY(r->db().getJson("alerted")->value("keys").toArray().contains("done:" + unbilled));
        // The hook refers to r, so it is dropped while r still exists.
        r->hooks().clear();
    }
};

QTEST_GUILESS_MAIN(TestAlerts)
#include "tst_alerts.moc"
