// The setup and lock screens against the real account server: linking with the choice of
// clinic and a failed first download, signing in, the forced-lock message and the last
// e-mail.
#include "e2e.h"
#include "ui_support.h"

#include "clinic/ui/entry/clinic_nav.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/settings/settings_screen.h"
#include "desk/ui/setup/lock_screen.h"
#include "desk/ui/setup/password_input.h"
#include "desk/ui/setup/setup_screen.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/theme/desk_theme.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the desk's setup, lock and settings screens with typed text and mouse clicks, then checks
// both what the widgets show and the stage the workstation ends in. The first three tests share
// one account server, started once for the class; two of them put a proxy in between, whose rule
// decides which requests fail. The last two tests need no server: they plant the state directly
// through DeskProbe and build the app on top of it. Within a test the state must be in place
// before DeskApp is constructed, because the test then takes home() as the screen for that state.
const QString kPassword = QStringLiteral("demo-pass-1");
const QString kOwner = QStringLiteral("owner@shifa.example");

// Returns the message of the first error box not hidden within `screen`, or an empty string when
// there is none, so comparing with QString() checks that no message is shown.
QString shownError(QWidget* screen) {
    for (auto* box : screen->findChildren<kit::ErrorBox*>())
        if (box->isVisibleTo(screen)) return box->message();
    return {};
}

// Serves both the setup and the lock screen, since they name their fields alike; both fields must
// exist. Clearing first keeps the text of an earlier attempt, or a prefilled e-mail, out of the
// new input.
void fill(QWidget* screen, const QString& email, const QString& password) {
    auto* e = screen->findChild<QLineEdit*>(QStringLiteral("email"));
    auto* p = screen->findChild<QLineEdit*>(QStringLiteral("password"));
    e->clear();
    p->clear();
    ui::type(e, email);
    ui::type(p, password);
}

} // namespace

class TestAccount final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The demo accounts are created with kPassword before the
    // server starts, and the tests sign in to them as owner, doctor and reception.
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        m_server.demo(kPassword);
        m_server.start();
    }
    // Repeated for each test function because QTest drops the failOnWarning patterns when a
    // function ends.
    void init() { testsupport::failOnWarnings(); }

    void linkThroughSetup() {
        e2e::Proxy proxy(m_server.url());
        qputenv("QUORVEL_SERVER_SY", proxy.url().toUtf8());
        e2e::Station station;
        DeskApp app(*station.desk, clinicNav);
        app.resize(1200, 800);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        auto* setup = qobject_cast<SetupScreen*>(app.home());
        QVERIFY(setup);
        auto* link = setup->findChild<QPushButton*>(QStringLiteral("linkButton"));

        // Nothing typed: the form says what is missing.
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(shownError(setup), QStringLiteral("اكتب البريد الإلكتروني وكلمة المرور."));

        // The account has two clinics: the choice view, and back to the filled form.
        fill(setup, kOwner, kPassword);
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(setup->view(), QStringLiteral("choice"), 20000);
        QVERIFY(!setup->busy());
        QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("choiceBack")),
                          Qt::LeftButton);
        QCOMPARE(setup->view(), QStringLiteral("form"));
        QCOMPARE(setup->findChild<QLineEdit*>(QStringLiteral("email"))->text(), kOwner);
        QCOMPARE(setup->findChild<QLineEdit*>(QStringLiteral("password"))->text(), kPassword);
        QTest::mouseClick(link, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(setup->view(), QStringLiteral("choice"), 20000);
        // The keyboard alone: the first card has the focus and the arrows move among them.
        const auto focused = [] {
            QWidget* w = QApplication::focusWidget();
            return w ? w->objectName() : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(focused().startsWith(QStringLiteral("workspace_")), 2000);
        const QString firstCard = focused();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(focused().startsWith(QStringLiteral("workspace_")));
        QVERIFY(focused() != firstCard);

        // The first download fails: back to the choice with the error, nothing else lost.
        proxy.setRule([](const e2e::HttpRequest& r) {
            if (r.target.contains("/changes")) return e2e::Action{e2e::Action::respond, 500, "{}"};
            return e2e::Action{};
        });
        QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("workspace_shifa-dental")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!setup->busy() && setup->error().has_value(), 30000);
        QCOMPARE(setup->view(), QStringLiteral("choice"));
        QVERIFY(!shownError(setup).isEmpty());
        QCOMPARE(app.home(), setup);

        // Tried again with the server answering, by Enter on the card that kept the focus:
        // the pairing shows as progress at once, then the shell replaces the setup screen.
        proxy.setRule({});
        QCOMPARE(focused(), QStringLiteral("workspace_shifa-dental"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(setup->view(), QStringLiteral("progress"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DeskShell*>(app.home()), 60000);
        QCOMPARE(station->stage(), Stage::ready);
        QCOMPARE(station->wsSlug(), QStringLiteral("shifa-dental"));
        station->stopLoop();
        qunsetenv("QUORVEL_SERVER_SY");
    }

    void signInThroughLock() {
        e2e::Station station;
        e2e::linkAndSync(station, m_server.url(), kOwner, kPassword,
                         QStringLiteral("shifa-dental"));
        station->lock();
        DeskApp app(*station.desk, clinicNav);
        app.resize(1200, 800);
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        auto* lock = qobject_cast<LockScreen*>(app.home());
        QVERIFY(lock);
        QCOMPARE(lock->findChild<QLabel*>(QStringLiteral("linkedLine"))->text(),
                 QStringLiteral("هذا الجهاز مربوط بـ عيادة الشفاء لطب الأسنان (سوريا)."));
        fill(lock, QStringLiteral("reception@shifa.example"), QStringLiteral("wrong"));
        QTest::keyClick(lock->passwordInput(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!lock->busy() && lock->error().has_value(), 30000);
        QVERIFY(!shownError(lock).isEmpty());
        QCOMPARE(app.home(), lock);

        // Enter on the focused sign-in button signs in; refused, the focus is back in the
        // password, selected for typing it again.
        auto* signInButton = lock->findChild<QPushButton*>(QStringLiteral("signInButton"));
        fill(lock, QStringLiteral("reception@shifa.example"), QStringLiteral("wrong-again"));
        signInButton->setFocus(Qt::TabFocusReason);
        QVERIFY(signInButton->hasFocus());
        QTest::keyClick(signInButton, Qt::Key_Return);
        QVERIFY(lock->busy());
        QTRY_VERIFY_WITH_TIMEOUT(!lock->busy(), 30000);
        QVERIFY(lock->error().has_value());
        QVERIFY(lock->passwordInput()->hasFocus());
        QCOMPARE(lock->passwordInput()->selectedText(), QStringLiteral("wrong-again"));

        // The wait says what is being done: a member new to this device is checked with the
        // server, the sign-in is saved for offline use, then the clinic opens.
        QStringList steps;
        QObject::connect(&*station.desk, &Desk::signInStep, &app,
                         [&steps](const QString& text) { steps << text; });
        fill(lock, QStringLiteral("reception@shifa.example"), kPassword);
        QTest::mouseClick(lock->findChild<QPushButton*>(QStringLiteral("signInButton")),
                          Qt::LeftButton);
        auto* step = lock->findChild<QLabel*>(QStringLiteral("signInStep"));
        QVERIFY(step && step->isVisible());
        QCOMPARE(step->text(), QStringLiteral("نتحقق من حسابك لدى خادم العيادة…"));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DeskShell*>(app.home()), 30000);
        QCOMPARE(steps, (QStringList{QStringLiteral("نتحقق من حسابك لدى خادم العيادة…"),
                                     QStringLiteral("نحفظ بيانات الدخول على هذا الجهاز ليعمل "
                                                    "دون إنترنت…"),
                                     QStringLiteral("نفتح العيادة…")}));
        QCOMPARE(station->userRole(), QStringLiteral("reception"));
        station->stopLoop();

        // Locked from the session ("تبديل المستخدم"): the next member is likely another, so
        // the last e-mail stands selected in its focused field and typing replaces it.
        station->lock();
        lock = qobject_cast<LockScreen*>(app.home());
        QVERIFY(lock);
        auto* email = lock->findChild<QLineEdit*>(QStringLiteral("email"));
        QCOMPARE(email->text(), QStringLiteral("reception@shifa.example"));
        QTRY_VERIFY_WITH_TIMEOUT(email->hasFocus(), 2000);
        QCOMPARE(email->selectedText(), email->text());
        QVERIFY(lock->passwordInput()->text().isEmpty());
        QTest::keyClicks(email, QStringLiteral("doctor@shifa.example"));
        QCOMPARE(email->text(), QStringLiteral("doctor@shifa.example"));

        // A workstation started afresh: the last member returns and starts at the password.
        station->stopLoop();
        DeskApp fresh(*station.desk, clinicNav);
        fresh.show();
        fresh.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&fresh));
        auto* again = qobject_cast<LockScreen*>(fresh.home());
        QVERIFY(again);
        QTRY_VERIFY_WITH_TIMEOUT(again->passwordInput()->hasFocus(), 2000);
        // A returning member: the password is checked here, then the clinic opens.
        steps.clear();
        fill(again, QStringLiteral("reception@shifa.example"), kPassword);
        QTest::keyClick(again->passwordInput(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DeskShell*>(fresh.home()), 30000);
        QCOMPARE(steps, (QStringList{QStringLiteral("نتحقق من كلمة المرور على هذا الجهاز…"),
                                     QStringLiteral("نفتح العيادة…")}));
        station->stopLoop();
    }

    // Walks one station through the three answers to the same button: refused for the role,
    // refused for an unsent change, and finally confirmed.
    void unlinkRules() {
        e2e::Proxy proxy(m_server.url());
        e2e::Station station;
        e2e::linkAndSync(station, proxy.url(), QStringLiteral("reception@shifa.example"), kPassword,
                         QStringLiteral("shifa-dental"));
        QWidget window;
        window.resize(1200, 900);
        auto* settings = new SettingsScreen(*station.desk, {}, &window);
        settings->resize(window.size());
        window.show();
        auto* unlink = settings->findChild<QPushButton*>(QStringLiteral("unlinkButton"));

        // The reception may not unlink.
        QTest::mouseClick(unlink, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ui::toastText(&window),
                                  QStringLiteral("اطلب فك ربط الجهاز من الطبيب أو مالك الحساب."),
                                  5000);

        // A doctor may, but not while a change cannot reach the server.
        station->lock();
        // Signing in has to come before the 503 rule, which answers every request at the proxy.
        e2e::await(station->signIn(QStringLiteral("doctor@shifa.example"), kPassword));
        station->stopLoop();
        // The server is unreachable for the workstation's requests.
        proxy.setRule([](const e2e::HttpRequest&) {
            return e2e::Action{e2e::Action::respond, 503, "{}"};
        });
        // One inserted row is one waiting change, hence the singular wording expected in the
        // toast.
        station->db().insert("cl_patients",
                             {{"name", QStringLiteral("مريض جديد")}, {"file_no", 9001}});
        QTest::mouseClick(unlink, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            ui::toastText(&window).startsWith(QStringLiteral("هناك تغيير واحد بانتظار الإرسال")),
            30000);
        QCOMPARE(station->stage(), Stage::ready);
        // The refusal comes before the question: no confirmation may have been opened.
        QVERIFY(!window.findChild<QDialog*>(QStringLiteral("confirmDialog")));

        // Back online the change goes out first, then the confirmation unlinks.
        proxy.setRule({});
        QTest::mouseClick(unlink, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QDialog*>(QStringLiteral("confirmDialog")),
                                 30000);
        // Nothing is pending by the time the confirmation appears, so the change was sent before
        // the user is asked.
        QCOMPARE(station->pending(), 0);
        window.findChild<QPushButton*>(QStringLiteral("confirmOk"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(station->stage(), Stage::setup, 30000);
    }

    // The message is planted before the app is built, and the first lock screen shows it. After a
    // sign-in, an ordinary lock must open a lock screen without it.
    void forcedLockMessageShownOnce() {
        ui::TestDesk d;
        DeskProbe::lockMessage(*d, QStringLiteral("أُوقف دخولك."));
        DeskProbe::stage(*d, Stage::locked);
        DeskApp app(*d, clinicNav);
        app.show();
        QCOMPARE(shownError(app.home()), QStringLiteral("أُوقف دخولك."));
        d.signIn(d.owner);
        d->lock();
        QVERIFY(qobject_cast<LockScreen*>(app.home()));
        QCOMPARE(shownError(app.home()), QString());
    }

    // While sign-in is throttled the lock screen counts the wait down in words that agree
    // with the number, and clears the message when the wait is over.
    void throttleCountsDown() {
        ui::TestDesk d;
        DeskProbe::stage(*d, Stage::locked);
        // With 3.5 seconds left the first text counts 3 or 4 seconds, and both take the plural
        // ending. The texts for two and for one have their own forms and are therefore compared
        // whole.
        DeskProbe::blocked(*d, QDateTime::currentDateTime().addMSecs(3500));
        DeskApp app(*d, clinicNav);
        app.show();
        auto* lock = qobject_cast<LockScreen*>(app.home());
        QVERIFY(lock);
        fill(lock, QStringLiteral("reception@shifa.example"), kPassword);
        QTest::mouseClick(lock->findChild<QPushButton*>(QStringLiteral("signInButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            shownError(lock).startsWith(QStringLiteral("محاولات كثيرة. انتظر ")), 1000);
        QVERIFY2(shownError(lock).endsWith(QStringLiteral(" ثوانٍ.")), qPrintable(shownError(lock)));
        QTRY_COMPARE_WITH_TIMEOUT(shownError(lock), QStringLiteral("محاولات كثيرة. انتظر ثانيتين."),
                                  3000);
        QTRY_COMPARE_WITH_TIMEOUT(shownError(lock),
                                  QStringLiteral("محاولات كثيرة. انتظر ثانية واحدة."), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(shownError(lock), QString(), 2000);
        // The end of the wait clears the message but does not sign anyone in.
        QCOMPARE(d->stage(), Stage::locked);
    }

private:
    // Shared by the tests that need a server, so what one of them changes there is still present
    // for the next.
    e2e::Server m_server;
};

QTEST_MAIN(TestAccount)
#include "tst_account.moc"
