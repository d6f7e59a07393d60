// The settings page without a server: who may edit the profile, what the profile save
// hands to the Desk, the printing panel's stored keys, the log's length, and the setup
// frame's two layouts.
#include "ui_support.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/settings/settings_panels.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/setup/setup_screen.h"
#include "desk/ui/setup/split_screen.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestSettings final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    void init() { testsupport::failOnWarnings(); }

    void profileEditableByOwnerOnly_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("editable");
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("manager") << "manager" << false;
        QTest::newRow("reception") << "reception" << false;
    }
    void profileEditableByOwnerOnly() {
        QFETCH(QString, role);
        QFETCH(bool, editable);
        ui::TestDesk d;
        d.signIn(role == "owner" ? d.owner : role == "manager" ? d.manager : d.reception);
        SettingsScreen screen(*d);
        auto* profile = screen.findChild<ProfilePanel*>();
        QCOMPARE(profile->findChild<QPushButton*>(QStringLiteral("profileSave")) != nullptr,
                 editable);
        QCOMPARE(profile->findChild<kit::Field*>()->lineEdit()->isReadOnly(), !editable);
    }

    void profileSaveGoesToTheWorkspace() {
        ui::TestDesk d;
        d.signIn(d.owner);
        QWidget window;
        auto* profile = new ProfilePanel(*d, &window);
        window.show();
        const auto fields = profile->findChildren<kit::Field*>();
        QCOMPARE(fields.size(), 6); // phone, city, address, hours, latitude, longitude
        fields.at(1)->setText(QStringLiteral("  حمص "));
        fields.at(3)->setText(QStringLiteral("يومياً 9–5"));
        ui::type(fields.at(4)->lineEdit(), QStringLiteral("٣٣٫٥"));
        fields.at(5)->setText(QString());
        QTest::mouseClick(profile->findChild<QPushButton*>(QStringLiteral("profileSave")),
                          Qt::LeftButton);
        const QJsonObject ws = d->workspace();
        QCOMPARE(ws.value("city").toString(), QStringLiteral("حمص"));
        QCOMPARE(ws.value("latitude").toDouble(), 33.5);
        QCOMPARE(ws.value("settings").toObject().value("hours").toString(),
                 QStringLiteral("يومياً 9–5"));
    }

    void printPanelStoresEachKey() {
        ui::TestDesk d;
        QWidget window;
        auto* panel = new PrintPanel(*d, &window);
        window.show();
        QCOMPARE(panel->printerLine(), QStringLiteral("الطابعة: تُختار عند كل طباعة"));
        QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("paper_a5")),
                          Qt::LeftButton);
        panel->findChild<QCheckBox*>()->click();
        auto* footer = panel->findChild<QLineEdit*>(QStringLiteral("footer"));
        ui::type(footer, QStringLiteral(" شكراً "));
        QJsonObject stored = DeskPrint(*d).settings();
        QCOMPARE(stored.value("paper").toString(), QStringLiteral("a5"));
        QCOMPARE(stored.value("auto").toBool(), true);
        QCOMPARE(stored.value("footer").toString(), QStringLiteral("شكراً"));
        // Clearing the footer stores it empty (documents then use the receipt note).
        footer->selectAll();
        QTest::keyClick(footer, Qt::Key_Backspace);
        QCOMPARE(DeskPrint(*d).settings().value("footer").toString(), QString());
        QVERIFY(DeskPrint(*d).settings().contains("footer"));
    }

    void logShowsTheTwelveNewest() {
        ui::TestDesk d;
        QList<QJsonObject> log;
        for (int i = 0; i < 30; ++i)
            log << QJsonObject{{"type", i % 2 ? "rejected" : "renumbered"},
                               {"text", QString::number(i)},
                               {"at", "2026-03-07T10:00:00"}};
        DeskProbe::syncLog(*d, log);
        QPushButton clear;
        SyncLogPanel panel(*d, &clear);
        QCOMPARE(panel.shown(), 12);
        QCOMPARE(panel.findChildren<QWidget*>(QStringLiteral("logEntry")).size(), 12);
        DeskProbe::syncLog(*d, {});
        QCOMPARE(panel.shown(), 0);
        QVERIFY(clear.isHidden());
    }

    void splitScreenLayouts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow") << 700 << false;
        QTest::newRow("at the break") << 720 << true;
        QTest::newRow("wide") << 1200 << true;
    }
    void splitScreenLayouts() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        ui::TestDesk d;
        SetupScreen setup(*d);
        setup.resize(width, 800);
        setup.show();
        QTRY_COMPARE_WITH_TIMEOUT(setup.findChild<SplitScreen*>()->wide(), wide, 2000);
        QVERIFY(setup.findChild<QLineEdit*>(QStringLiteral("email"))->isVisible());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
