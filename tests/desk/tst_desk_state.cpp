// Desk start-up, derived getters, the change debounce, and the clinic's module list per
// role and module.
#include "clinic/core/product/clinic_product.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/shell/nav_filter.h"
#include "test_support.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one entry of the members list that bootLinked stores. perms takes any JSON value, so a
// test can also pass something that is not a list, as rolesAndPermissions does with the string
// "all".
QJsonObject member(int id, const QString& name, const QString& role, QJsonValue perms = {}) {
    QJsonObject m{{"id", id}, {"name", name}, {"role", role}, {"is_active", true}};
    if (!perms.isUndefined()) m.insert("permissions", perms);
    return m;
}

// Keeps the items' order, so the comparisons below check the sequence of the menu as well as its
// contents.
QStringList labels(const QList<NavItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << i.label;
    return out;
}

} // namespace

// The tests share only what init prepares: the data directory and the process-wide currency. Each
// test boots its own Desk as a local, which is gone before the next init replaces the directory
// under it.
class TestDeskState final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Writes a linked state into a fresh data directory, then boots a Desk over it.
    std::unique_ptr<Desk> bootLinked(const QJsonObject& workspace, const QJsonObject& account,
                                     const QJsonArray& members) {
        {
            // This handle lives only in the inner block, so it is released before Desk::boot opens
            // the same store. Nothing is cleared here: rows a test wrote beforehand stay and count
            // as pending.
            auto db = LocalDb::open();
            db->putJson("link", {{"server", "http://127.0.0.1:9"},
                                 {"token", "t0k"},
                                 {"device_id", "dev-1"},
                                 {"linked_at", "2026-01-01T10:00:00"}});
            db->putJson("workspace", workspace);
            db->putJson("account", account);
            // Arrays go in wrapped in an object under "list"; sync_log below has the same shape.
            db->putJson("members", {{"list", members}});
            // Stored as plain text rather than JSON. linkedBootsLockedWithRestoredState reads the
            // 09:30 back through lastSync.
            db->put("last_sync", QStringLiteral("2026-12-01T09:30:00"));
            db->putJson("sync_log",
                        {{"list", QJsonArray{QJsonObject{{"type", "error"}, {"text", "x"}}}}});
        }
        return Desk::boot(clinicProduct());
    }

private Q_SLOTS:
    void init() {
        testsupport::failOnWarnings();
        m_dir = testsupport::freshDataDir();
        // The currency is global and booting a linked workspace changes it. Without this reset, a
        // test that ran after the USD one would start in USD.
        Money::setCurrency(QStringLiteral("SYP"));
    }

    // With an empty store every getter has to give its default: no API object, cash as the one
    // payment method, and the reception label although nobody is signed in.
    void unlinkedBootsIntoSetup() {
        auto desk = Desk::boot(clinicProduct());
        QCOMPARE(desk->stage(), Stage::setup);
        QVERIFY(!desk->api());
        QCOMPARE(desk->pending(), 0);
        QCOMPARE(desk->syncState(), SyncState::idle);
        QVERIFY(!desk->user());
        QCOMPARE(desk->currency(), QStringLiteral("SYP"));
        QCOMPARE(desk->paymentMethods(), (QList<QPair<QString, QString>>{{"cash", "نقداً"}}));
        QCOMPARE(desk->roleLabel(), QStringLiteral("استقبال"));
        // Booting creates the database file, since init hands over a fresh directory.
        QVERIFY(QFile::exists(m_dir->filePath("quorvel-clinic.db")));
    }

    void linkedBootsLockedWithRestoredState() {
        {
            auto db = LocalDb::open();
            db->insert("cl_patients", {{"name", "a"}});
            db->insert("cl_appointments", {{"status", "booked"}});
            // insert returns the id that remove takes. The payment is created and deleted at once,
            // so it adds one to pending, as a deletion, and not two.
            db->remove("cl_payments", db->insert("cl_payments", {{"amount", 1}}));
        }
        // The workspace id is text and one module is a number on purpose: they must come back as
        // the integer 12 and the string "7".
        auto desk = bootLinked(
            {{"id", "12"}, {"name", "عيادة الشفاء"}, {"slug", "shifa"}, {"currency", "USD"}},
            {{"modules", QJsonArray{"dental", 7}}}, {member(1, "د. سامر", "owner")});
        QCOMPARE(desk->stage(), Stage::locked);
        QVERIFY(desk->api());
        QCOMPARE(desk->api()->server(), QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(desk->api()->version(), QStringLiteral("3.6.0"));
        QCOMPARE(desk->api()->product(), QStringLiteral("Clinic"));
        QCOMPARE(desk->deviceId(), QStringLiteral("dev-1"));
        QCOMPARE(desk->db().workspaceId(), 12);
        QCOMPARE(desk->pending(), 3); // two dirty rows and one deletion
        QCOMPARE(desk->wsName(), QStringLiteral("عيادة الشفاء"));
        QCOMPARE(desk->wsSlug(), QStringLiteral("shifa"));
        QCOMPARE(desk->currency(), QStringLiteral("USD"));
        // init set SYP, so USD here proves that booting passes the workspace's currency on to
        // Money.
        QCOMPARE(Money::currency(), QStringLiteral("USD"));
        QCOMPARE(desk->modules(), (QStringList{"dental", "7"}));
        QCOMPARE(desk->members().size(), 1);
        QCOMPARE(desk->syncLog().size(), 1);
        QVERIFY(desk->lastSync());
        QCOMPARE(desk->lastSync()->time(), QTime(9, 30));
        QVERIFY(!desk->user()); // nobody is signed in after a start
    }

    void rolesAndPermissions() {
        auto desk =
            bootLinked({{"id", 1}, {"currency", ""}},
                       {{"payment_methods", QJsonObject{{"cash", "نقداً"}, {"card", QJsonValue()}}}},
                       {member(1, "مالك", "owner"), member(2, "طبيب", "manager"),
                        member(3, "استقبال", "reception", QJsonArray{"invoices", 5}),
                        member(4, "بلا صلاحيات", "reception", "all")});
        // An empty currency counts as none and falls back to SYP.
        QCOMPARE(desk->currency(), QStringLiteral("SYP"));
        QCOMPARE(desk->memberName(2), QStringLiteral("طبيب"));
        // Ids match whether given as number or text, and an unknown id gives an empty name instead
        // of failing.
        QCOMPARE(desk->memberName("3"), QStringLiteral("استقبال"));
        QCOMPARE(desk->memberName(99), QString());
        QCOMPARE(desk->paymentMethods().size(), 2);
        // A method whose label is null stays in the list with an empty label; it is not dropped.
        QVERIFY(desk->paymentMethods().contains({"card", ""}));

        // What the getters must answer once the user with this id is signed in.
        struct Case {
            int id;
            QString role;
            bool doctor;
            bool owner;
            QString label;
            bool invoices;
        };
        // The last column follows the permissions: member 3 lists "invoices" explicitly, while
        // member 4's "all" is not a list, so the reception defaults apply and "invoices" is not
        // among them.
        const QList<Case> cases{
            {1, "owner", true, true, "طبيب (المالك)", true},
            {2, "manager", true, false, "طبيب", true},
            {3, "reception", false, false, "استقبال", true},
            {4, "reception", false, false, "استقبال", false},
            {42, "", false, false, "استقبال", false}, // signed-in user missing from the list
        };
        for (const auto& c : cases) {
            // The user object carries no role; it is looked up by id in the stored members, which
            // is why id 42 ends with an empty one. Setting a user also moves the desk from locked
            // to ready.
            desk->setUser(QJsonObject{{"id", c.id}, {"name", "n"}});
            QCOMPARE(desk->stage(), Stage::ready);
            QCOMPARE(desk->userRole(), c.role);
            QCOMPARE(desk->isDoctor(), c.doctor);
            QCOMPARE(desk->isOwner(), c.owner);
            QCOMPARE(desk->roleLabel(), c.label);
            QCOMPARE(desk->can("invoices"), c.invoices);
        }
        desk->setUser(QJsonObject{{"id", 3}});
        QCOMPARE(desk->permissions(), (QStringList{"invoices", "5"}));
        desk->setUser(QJsonObject{{"id", 4}}); // permissions that are not a list fall back
        QCOMPARE(desk->permissions(), (QStringList{"discount", "credit", "returns", "till"}));
        desk->setUser(QJsonObject{{"id", 2}});
        // Member 2 was given no list, so the manager's defaults apply: 11 entries against the four
        // of reception.
        QCOMPARE(desk->permissions().size(), 11);
        QVERIFY(desk->can("reports"));

        // Created after the setUser calls above, so it counts only the signal from lock.
        QSignalSpy spy(desk.get(), &Desk::changed);
        desk->lock();
        QCOMPARE(spy.size(), 1);
        QCOMPARE(desk->stage(), Stage::locked);
        QVERIFY(!desk->user());
        QCOMPARE(desk->userName(), QString());
    }

    void localChangesDebounceIntoOneSync() {
        auto desk = Desk::boot(clinicProduct());
        connect(&desk->db(), &LocalDb::changed, desk.get(), [&] { DeskProbe::localChange(*desk); });
        const QDateTime before = DeskProbe::lastActivity(*desk);
        // Lets the clock move on, as the activity time must be strictly later than the one just
        // read.
        QTest::qWait(5);
        desk->db().insert("cl_patients", {{"name", "a"}});
        QVERIFY(DeskProbe::changeTimer(*desk));
        QVERIFY(DeskProbe::changeTimer(*desk)->isActive());
        QCOMPARE(DeskProbe::changeTimer(*desk)->interval(), 2000);
        QVERIFY(DeskProbe::lastActivity(*desk) > before);
        QTest::qWait(300);
        // After 300 ms about 1700 of the 2000 ms are left. A restart by the second insert brings
        // the value back near 2000, and without the wait the two readings could be equal.
        const int remainingBefore = DeskProbe::changeTimer(*desk)->remainingTime();
        desk->db().insert("cl_patients", {{"name", "b"}});
        QVERIFY(DeskProbe::changeTimer(*desk)->remainingTime() > remainingBefore); // restarted
        // the burst ends in one expiry, which starts the synchronisation pass
        QSignalSpy fired(DeskProbe::changeTimer(*desk), &QTimer::timeout);
        QVERIFY(fired.wait(4000));
        // Leaves time for a stray second expiry to show before the count is checked.
        QTest::qWait(100);
        QCOMPARE(fired.size(), 1);
        QVERIFY(!DeskProbe::changeTimer(*desk)->isActive());
    }

    void paymentMethodsKeepTheAccountsOrder() {
        // QJsonObject keeps its keys sorted (bank, cash, sham_cash), so the account's own order
        // survives only in the separate array. "gone" in that array has no method and must not
        // appear.
        const QJsonObject methods{{"cash", "نقداً"}, {"sham_cash", "شام كاش"}, {"bank", "تحويل"}};
        // the order recorded at pull time wins; a method it does not name comes after
        auto desk = bootLinked({{"id", 1}},
                               {{"payment_methods", methods},
                                {"payment_methods_order", QJsonArray{"sham_cash", "cash", "gone"}}},
                               {});
        QCOMPARE(desk->paymentMethods(),
                 (QList<QPair<QString, QString>>{
                     {"sham_cash", "شام كاش"}, {"cash", "نقداً"}, {"bank", "تحويل"}}));
    }

    void navigationPerRoleAndModule() {
        auto desk = bootLinked(
            {{"id", 1}}, {},
            {member(1, "o", "owner"), member(2, "m", "manager"), member(3, "r", "reception")});
        const QStringList base{"اليوم",
                               "المواعيد",
                               "المرضى",
                               "الصندوق والفواتير",
                               "الخدمات والأسعار",
                               "الموردون",
                               "طلبيات المستلزمات",
                               "المصاريف",
                               "الدخل والتقارير",
                               "فريق العيادة",
                               "صفحة الطبيب والحجز",
                               "المساعد الذكي",
                               "إعدادات العيادة",
                               "إعدادات البرنامج"};
        // Nobody is signed in yet and the list is complete: clinicNav looks at the modules, and
        // visibleItems does the filtering by user.
        const QList<NavItem> all = clinicNav(*desk);
        QCOMPARE(labels(all), base);

        // shortcuts F1..F4 on the first four only; web entries grouped and marked online
        for (int k = 0; k < all.size(); ++k) {
            QCOMPARE(all[k].shortcut.has_value(), k < 4);
            QVERIFY(all[k].page);
            QCOMPARE(all[k].group.isEmpty(), k < 5);
            // Of the 14 entries, indexes 5 to 12 are online. The last one, 13, is grouped like
            // them but works offline.
            QCOMPARE(all[k].online, k >= 5 && k < all.size() - 1);
        }
        QCOMPARE(*all[0].shortcut, int(Qt::Key_F1));
        QCOMPARE(*all[3].shortcut, int(Qt::Key_F4));

        desk->setUser(QJsonObject{{"id", 3}});
        // Removing from the full list keeps the order of the rest, so 10 entries must remain in
        // their places.
        QStringList reception = base;
        for (const auto* hidden :
             {"الدخل والتقارير", "فريق العيادة", "صفحة الطبيب والحجز", "إعدادات العيادة"})
            reception.removeAll(QString::fromUtf8(hidden));
        QCOMPARE(labels(visibleItems(*desk, clinicNav(*desk))), reception);

        desk->setUser(QJsonObject{{"id", 2}});
        // A manager loses three entries, one fewer than reception: the income and reports page
        // stays.
        QStringList manager = base;
        for (const auto* hidden : {"فريق العيادة", "صفحة الطبيب والحجز", "إعدادات العيادة"})
            manager.removeAll(QString::fromUtf8(hidden));
        QCOMPARE(labels(visibleItems(*desk, clinicNav(*desk))), manager);

        desk->setUser(QJsonObject{{"id", 1}});
        QCOMPARE(labels(visibleItems(*desk, clinicNav(*desk))), base);
    }

    void dentalModulesAddLaboratoryEntries() {
        auto desk = bootLinked({{"id", 1}}, {{"modules", QJsonArray{"pregnancy", "dental"}}},
                               {member(1, "o", "owner")});
        const QStringList l = labels(clinicNav(*desk));
        // The 14 usual entries plus two for "dental"; "pregnancy" adds none.
        QCOMPARE(l.size(), 16);
        // The two laboratory entries go in after index 4, pushing the suppliers from 5 to 7.
        QCOMPARE(l.mid(4, 4),
                 (QStringList{"الخدمات والأسعار", "أعمال المختبر", "مختبراتي", "الموردون"}));
    }

    void nonListModulesGiveNoDentalEntries() {
        auto desk = bootLinked({{"id", 1}}, {{"modules", "dental"}}, {member(1, "o", "owner")});
        // A bare string is not taken as a list of one module, so the menu keeps its 14 entries.
        QVERIFY(desk->modules().isEmpty());
        QCOMPARE(clinicNav(*desk).size(), 14);
    }
};

// The debounce test needs a running event loop for its timer, which the core application gives
// without a display.
QTEST_GUILESS_MAIN(TestDeskState)
#include "tst_desk_state.moc"
