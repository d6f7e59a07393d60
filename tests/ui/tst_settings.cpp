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
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

// Records what the application hands to the system's opener.
class Opener final : public QObject {
    Q_OBJECT

public:
    // One entry per call of open(), in order of arrival, so the size tells how often the opener
    // was used.
    QList<QUrl> opened;
public Q_SLOTS:
    // setUrlHandler finds this slot by the string "open" and passes one QUrl. Renaming it or
    // moving it out of the slots would still compile, but the map test would record nothing.
    void open(const QUrl& url) { opened << url; }
};

// Panels created with new belong to the test's local window, which deletes them even when a failed
// check returns early. The desk is declared before the window and so outlives the panels that
// refer to it.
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
        // Any role other than "owner" and "manager" signs in as the reception, so a mistyped role
        // in a row would run as the reception without notice.
        d.signIn(role == "owner" ? d.owner : role == "manager" ? d.manager : d.reception);
        SettingsScreen screen(*d);
        auto* profile = screen.findChild<ProfilePanel*>();
        // For the other roles the save button must not exist at all; a disabled one would fail
        // here.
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
        // The indexes below depend on this order. The count catches an added or removed field, but
        // not two fields that swapped places.
        QCOMPARE(fields.size(), 6); // phone, city, address, hours, latitude, longitude
        fields.at(1)->setText(QStringLiteral("  حمص "));
        fields.at(3)->setText(QStringLiteral("يومياً 9–5"));
        // Arabic-Indic digits with the Arabic decimal sign: "٣٣٫٥" must be stored as the number
        // 33.5. The longitude is left empty, which must not stop the save.
        ui::type(fields.at(4)->lineEdit(), QStringLiteral("٣٣٫٥"));
        fields.at(5)->setText(QString());
        QTest::mouseClick(profile->findChild<QPushButton*>(QStringLiteral("profileSave")),
                          Qt::LeftButton);
        // Read right after the click with no wait, so the save must have changed the Desk's
        // workspace by the time the click returns.
        const QJsonObject ws = d->workspace();
        QCOMPARE(ws.value("city").toString(), QStringLiteral("حمص"));
        QCOMPARE(ws.value("latitude").toDouble(), 33.5);
        // The hours live in the nested settings object, while the city and latitude sit at the top
        // level.
        QCOMPARE(ws.value("settings").toObject().value("hours").toString(),
                 QStringLiteral("يومياً 9–5"));
    }

    // The map button opens the maps site at the query q=latitude,longitude.
    void mapButtonQuery() {
        ui::TestDesk d;
        d.signIn(d.owner);
        QWidget window;
        auto* profile = new ProfilePanel(*d, &window);
        window.show();
        const auto fields = profile->findChildren<kit::Field*>();
        // The coordinates are not saved first, so the button must read the fields themselves.
        fields.at(4)->setText(QStringLiteral("33.51"));
        fields.at(5)->setText(QStringLiteral("36.29"));
        Opener opener;
        // Without the handler the click would go to the system's browser. It applies to the whole
        // process and points at a local object, so it is removed straight after the click.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &opener, "open");
        QTest::mouseClick(profile->findChild<QPushButton*>(QStringLiteral("mapButton")),
                          Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(opener.opened.size(), 1);
        const QUrl url = opener.opened.first();
        QCOMPARE(url.adjusted(QUrl::RemoveQuery),
                 QUrl(QStringLiteral("https://www.google.com/maps")));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("q")), QStringLiteral("33.51,36.29"));
    }

    // A read-only field (the profile for the reception) looks read-only: a grey ground, no
    // focus border when clicked, out of the Tab order, and no blinking caret.
    void readOnlyFieldLooksReadOnly() {
        ui::TestDesk d;
        d.signIn(d.reception);
        QWidget window;
        window.resize(520, 600);
        auto* profile = new ProfilePanel(*d, &window);
        profile->resize(window.size());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QLineEdit* phone = profile->findChildren<kit::Field*>().first()->lineEdit();
        // Only the Tab bit is tested: a click must still focus the field, as the next step needs,
        // so that its text can be selected.
        QVERIFY(!(phone->focusPolicy() & Qt::TabFocus));
        QTest::mouseClick(phone, Qt::LeftButton, {},
                          QPoint(phone->width() / 2, phone->height() / 2));
        QTRY_VERIFY(phone->hasFocus());
        // Taken once the field has focus, so this picture is the focused look that the checks
        // below judge.
        const QImage first = phone->grab().toImage();
        const int mid = first.height() / 2;
        // The ground just inside the border (at both ends: the text sits at one of them).
        QCOMPARE(first.pixelColor(4, mid), theme::soft);
        // Mirrors x = 4 from the right: in a field 200 wide, x = 195 lies 4 pixels in from the
        // last column, 199.
        QCOMPARE(first.pixelColor(first.width() - 5, mid), theme::soft);
        // The top edge keeps the quiet line colour, never the focus colour.
        const QColor edge = first.pixelColor(first.width() / 2, 0);
        // In a grey, red and blue are nearly equal: red 220 with blue 228 differs by 8 and passes,
        // while a clearly tinted edge goes over 16.
        QVERIFY2(qAbs(edge.blue() - edge.red()) < 16, qPrintable(edge.name()));
        // A caret would blink within a cursor flash time.
        const int flash = qMax(QApplication::cursorFlashTime(), 200);
        // The flash time covers one shown and one hidden phase. At 1000 ms the grabs come about
        // 333 ms apart, closer than a 500 ms phase, so a caret would differ in at least one of
        // them. The floor of 200 keeps the waits above zero when blinking is turned off.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(flash / 3);
            QCOMPARE(phone->grab().toImage(), first);
        }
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
        // Read back through a separate DeskPrint, so the values must have left the panel's
        // widgets.
        QJsonObject stored = DeskPrint(*d).settings();
        QCOMPARE(stored.value("paper").toString(), QStringLiteral("a5"));
        QCOMPARE(stored.value("auto").toBool(), true);
        QCOMPARE(stored.value("footer").toString(), QStringLiteral("شكراً"));
        // Clearing the footer stores it empty (documents then use the receipt note).
        footer->selectAll();
        QTest::keyClick(footer, Qt::Key_Backspace);
        QCOMPARE(DeskPrint(*d).settings().value("footer").toString(), QString());
        // value() gives an empty string for a missing key too, so only contains() proves that the
        // empty footer was stored.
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
        // Declared before the panel that receives its pointer, so it outlives the panel. The panel
        // hides it when the log is empty.
        QPushButton clear;
        SyncLogPanel panel(*d, &clear);
        QCOMPARE(panel.shown(), 12);
        QCOMPARE(panel.findChildren<QWidget*>(QStringLiteral("logEntry")).size(), 12);
        // The panel already exists and must follow the emptied log, with no wait before the check.
        DeskProbe::syncLog(*d, {});
        QCOMPARE(panel.shown(), 0);
        QVERIFY(clear.isHidden());
    }

    void splitScreenLayouts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow") << 700 << false;
        // The break itself belongs to the wide layout: 720 is wide, 700 is not.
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
        // The email field must be on screen in both layouts, not only in the wide one.
        QVERIFY(setup.findChild<QLineEdit*>(QStringLiteral("email"))->isVisible());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
