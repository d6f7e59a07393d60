// Pictures of the setup and lock screens and of the shell in its states.
#include "shots.h"

#include "clinic/ui/entry/clinic_nav.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/settings/settings_panels.h"
#include "desk/ui/setup/lock_screen.h"
#include "desk/ui/setup/setup_screen.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/shell/nav_tile.h"
#include "desk/ui/shell/notices_dialog.h"
#include "desk/ui/web/web_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>

namespace shots {

namespace {

QList<QJsonObject> sampleNotices() {
    // The current time in UTC, shared by the first two notices, so they look fresh on whatever day
    // the pictures are taken. The third carries a text that is no date, to show how the dialog
    // copes with it.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    return {
        QJsonObject{{"id", "n1"},
                    {"kind", "patient"},
                    {"title", QStringLiteral("وصل المريض أحمد السيد")},
                    {"body", QStringLiteral("بانتظار الطبيب منذ 10 دقائق")},
                    {"at", now},
                    {"read", false}},
        QJsonObject{{"id", "n2"},
                    {"kind", "money"},
                    {"title", QStringLiteral("زيارة جاهزة للمحاسبة")},
                    {"body", QString()},
                    {"at", now},
                    {"read", false}},
        QJsonObject{{"id", "n3"},
                    {"kind", "offer"},
                    {"title", QStringLiteral("عرض على مواد الحشو الضوئي")},
                    {"body", QStringLiteral("خصم 15% حتى نهاية الشهر")},
                    {"at", "not a date"},
                    {"read", true}},
    };
}
} // namespace

bool renderScreens(const QString& folder) {
    bool ok = true;
    {
        // The setup, lock and shell blocks each start from their own demo desk, so state forced on
        // one does not leak into the next.
        Demo d = demo();
        SetupScreen setup(*d.desk);
        ok = save(&setup, folder, QStringLiteral("setup-wide"), kWindow) && ok;
        ok = save(&setup, folder, QStringLiteral("setup-narrow"), QSize(640, 900)) && ok;
        // One setup screen is reused for all its pictures, and each call replaces what it shows:
        // the clinics to choose from, whether work is under way, and the error message. Here only
        // the message is given.
        setup.showState(std::nullopt, false,
                        QStringLiteral("البريد الإلكتروني أو كلمة المرور غير صحيحة."));
        ok = save(&setup, folder, QStringLiteral("setup-error"), kWindow) && ok;
        setup.showState(
            QList<QJsonObject>{
                QJsonObject{{"name", QStringLiteral("عيادة الشفاء — المزة")}, {"slug", "mazzeh"}},
                QJsonObject{{"name", QStringLiteral("عيادة الشفاء — المالكي")}, {"slug", "malki"}}},
            false, std::nullopt);
        ok = save(&setup, folder, QStringLiteral("setup-choice"), kWindow) && ok;
        // The desk's pull state is set before the screen is told that work is under way, so the
        // progress picture has a value, 0.42, and a name to show.
        DeskProbe::pull(*d.desk, 0.42, QStringLiteral("المرضى"));
        setup.showState(std::nullopt, true, std::nullopt);
        ok = save(&setup, folder, QStringLiteral("setup-progress"), kWindow) && ok;
    }
    {
        Demo d = demo();
        // The message is put on the desk before the lock screen is built from it.
        DeskProbe::lockMessage(
            *d.desk, QStringLiteral("تغيّرت كلمة المرور من الموقع. ادخل بكلمة المرور الجديدة."));
        LockScreen lock(*d.desk);
        ok = save(&lock, folder, QStringLiteral("lock-message"), kWindow) && ok;
    }
    {
        Demo d = demo();
        const QList<QPair<QString, QJsonObject>> roles{
            {QStringLiteral("shell-owner"), d.owner},
            {QStringLiteral("shell-manager"), d.manager},
            {QStringLiteral("shell-reception"), d.reception}};
        // Matched with the roles by position, so both lists need the same length. The owner gets
        // an idle, synced desk; the manager is offline with 3 changes pending and no last sync;
        // the receptionist gets a sync error.
        const QList<std::tuple<SyncState, int, bool>> states{{SyncState::idle, 0, true},
                                                             {SyncState::offline, 3, false},
                                                             {SyncState::error, 0, false}};
        for (int i = 0; i < roles.size(); ++i) {
            DeskProbe::stage(*d.desk, Stage::ready, roles.at(i).second);
            const auto& [state, pending, synced] = states.at(i);
            // The last sync time is now or absent according to the flag, and the error text is
            // given only in the error state. For the manager, at index 1, both are absent.
            DeskProbe::sync(*d.desk, state, pending,
                            synced ? std::optional(QDateTime::currentDateTime()) : std::nullopt,
                            state == SyncState::error
                                ? std::optional(QStringLiteral("رفض الخادم الطلب"))
                                : std::nullopt);
            // Built anew for each role, after the user and the sync state are set. It takes the
            // navigation function itself, where the shell below takes the list made by calling it.
            DeskApp app(*d.desk, clinicNav);
            ok = save(&app, folder, roles.at(i).first, kWindow) && ok;
        }

        // The loop ended on the receptionist, so the owner is put back. This desk and the shell
        // built from it serve nearly all the pictures that follow, and each change to the desk
        // carries on until it is set again.
        DeskProbe::stage(*d.desk, Stage::ready, d.owner);
        DeskProbe::sync(*d.desk, SyncState::syncing, 0, QDateTime::currentDateTime());
        DeskProbe::notices(*d.desk, sampleNotices());
        // An update with no progress value gives the strip that offers it; the later call with
        // 0.456 shows the same version being fetched.
        DeskProbe::update(
            *d.desk,
            QJsonObject{{"version", "3.7.0"}, {"notes", QStringLiteral("طباعة أسرع وإصلاحات")}},
            std::nullopt);
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        ok = save(&shell, folder, QStringLiteral("shell-update-strip"), kWindow) && ok;
        DeskProbe::update(*d.desk, QJsonObject{{"version", "3.7.0"}}, 0.456);
        ok = save(&shell, folder, QStringLiteral("shell-update-progress"), kWindow) && ok;
        shell.go(2);
        kit::toast(&shell, QStringLiteral("حُفظ، ويصل إلى الموقع مع المزامنة."));
        ok = save(&shell, folder, QStringLiteral("toast"), kWindow) && ok;
        kit::toast(
            &shell,
            QStringLiteral("هناك 3 تغييرات بانتظار الإرسال. اتصل بالإنترنت وزامن أولاً حتى لا "
                           "تضيع بياناتك."),
            true);
        ok = save(&shell, folder, QStringLiteral("toast-error"), kWindow) && ok;

        // Withdraws the update, so its strip does not stay on top of the settings picture.
        DeskProbe::update(*d.desk, std::nullopt, std::nullopt);
        // Offline with 2 changes pending and a last sync 3600 seconds, or one hour, ago. The
        // offline web page below relies on this state too.
        DeskProbe::sync(*d.desk, SyncState::offline, 2,
                        QDateTime::currentDateTime().addSecs(-3600));
        DeskProbe::syncLog(
            *d.desk, {QJsonObject{{"type", "renumbered"},
                                  {"text", QStringLiteral("أُعيد ترقيم الفاتورة 1042 إلى 1043")},
                                  {"at", "2026-03-07T10:31:00"}},
                      QJsonObject{{"type", "rejected"},
                                  {"text", QStringLiteral("رفض الخادم تعديل موعد محذوف")},
                                  {"at", "2026-03-07T09:02:00"}}});
        // The settings are reached as the last item of the navigation, so an item added after them
        // would change what this picture shows.
        shell.go(int(shell.items().size()) - 1);
        ok = save(&shell, folder, QStringLiteral("settings-owner"), QSize(1366, 1100)) && ok;

        {
            WebPage web(*d.desk, QStringLiteral("reports"), QStringLiteral("الدخل والتقارير"));
            settle();
            ok = save(&web, folder, QStringLiteral("web-offline"), QSize(1126, 760)) && ok;
        }
        {
            // A server that takes the request and never answers: the link is being asked for.
            QTcpServer silent;
            // With no port given the system picks a free one, which is read back for the address
            // below. The server is declared before the desk and page that use it, so it is still
            // listening while they exist.
            silent.listen(QHostAddress::LocalHost);
            // A separate desk, so that the address of this server does not reach the shared one.
            Demo linked = demo();
            DeskProbe::api(*linked.desk,
                           QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
            WebPage web(*linked.desk, QStringLiteral("reports"), QStringLiteral("الدخل والتقارير"));
            ok = save(&web, folder, QStringLiteral("web-loading"), QSize(1126, 760)) && ok;
        }
        {
            // The keyboard's focus ring: a side-bar tile reached by Tab, and a button.
            DeskShell focusShell(*d.desk, clinicNav(*d.desk));
            focusShell.resize(kWindow);
            focusShell.show();
            settle();
            // Qt sets this attribute on a window when focus moves by keyboard, and styles look at
            // it before drawing a focus ring. Here focus is set by code, so it is set by hand.
            focusShell.setAttribute(Qt::WA_KeyboardFocusChange);
            if (focusShell.tiles().size() > 2)
                focusShell.tiles().at(2)->setFocus(Qt::TabFocusReason);
            ok = save(&focusShell, folder, QStringLiteral("focus-ring-tile"), kWindow) && ok;
            // Has no parent, so it is a window of its own and must be deleted by hand at the end
            // of the block; the widgets in its layout go with it.
            auto* panel = new QWidget;
            auto* row = new QHBoxLayout(panel);
            row->setContentsMargins(24, 24, 24, 24);
            row->setSpacing(12);
            auto* edit = new QLineEdit;
            edit->setFixedWidth(60);
            row->addWidget(edit);
            QPushButton* focused = nullptr;
            for (const auto kind : {kit::ButtonKind::Filled, kit::ButtonKind::Outlined,
                                    kit::ButtonKind::Text, kit::ButtonKind::Danger}) {
                auto* b = kit::button(QStringLiteral("حفظ"), kind);
                row->addWidget(b);
                // Remembers the first button, the filled one, which is the next stop after the
                // line edit in the tab order.
                if (!focused) focused = b;
            }
            auto* box = new QCheckBox(QStringLiteral("طباعة تلقائية"));
            row->addWidget(box);
            row->addStretch(1);
            panel->setAttribute(Qt::WA_KeyboardFocusChange);
            panel->resize(620, 100);
            // The other window steps aside and the panel is made active, because a widget receives
            // keyboard focus only in the active window.
            focusShell.hide();
            panel->show();
            QApplication::setActiveWindow(panel);
            settle();
            // Reached with the Tab key, as a user would.
            const auto tabTo = [](QWidget* before) {
                // Focus is first put on the widget before the target; the Tab sent to it then
                // moves focus one step along. Events are delivered at once, so the move is done
                // when this returns.
                before->setFocus(Qt::OtherFocusReason);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(before, &press);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
                QApplication::sendEvent(before, &release);
            };
            // Makes sure the button accepts focus from Tab, whatever policy the kit gave it;
            // otherwise Tab would pass over it.
            focused->setFocusPolicy(Qt::StrongFocus);
            tabTo(edit);
            ok = save(panel, folder, QStringLiteral("focus-ring-button"), QSize(620, 100)) && ok;
            // Starts from the item just before the check box. The row holds the edit at 0, four
            // buttons at 1 to 4 and the box at 5, so this is the danger button at 4.
            tabTo(row->itemAt(row->indexOf(box) - 1)->widget());
            ok = save(panel, folder, QStringLiteral("focus-ring-checkbox"), QSize(620, 100)) && ok;
            delete panel;
        }
        {
            // The clinic profile as the reception sees it: read-only, clicked into.
            DeskProbe::stage(*d.desk, Stage::ready, d.reception);
            ProfilePanel profile(*d.desk);
            profile.resize(520, 420);
            profile.show();
            settle();
            // Focus is given with the mouse as its reason, as a click would, unlike the Tab cases
            // above.
            if (auto* field = profile.findChild<kit::Field*>())
                field->lineEdit()->setFocus(Qt::MouseFocusReason);
            ok = save(&profile, folder, QStringLiteral("profile-read-only"), QSize(520, 420)) && ok;
            // Puts the owner back on the shared desk for the dialogs that follow.
            DeskProbe::stage(*d.desk, Stage::ready, d.owner);
        }

        NoticesDialog notices(*d.desk, &shell);
        ok = save(&notices, folder, QStringLiteral("notices")) && ok;
        notices.close();
        // The first dialog is closed before the notices are emptied, and a second one is built to
        // show the empty state.
        DeskProbe::notices(*d.desk, {});
        NoticesDialog empty(*d.desk, &shell);
        ok = save(&empty, folder, QStringLiteral("notices-empty")) && ok;
        empty.close();

        // The answer is deliberately not waited for: the dialog has to stay open while its picture
        // is taken.
        auto asked = kit::confirm(
            &shell, QStringLiteral("فك ربط الجهاز؟"),
            QStringLiteral(
                "سيتم مسح بيانات عيادة الشفاء من هذا الجهاز. يمكنك ربطه من جديد في أي وقت."),
            QStringLiteral("فك الربط"), true);
        Q_UNUSED(asked);
        settle();
        if (auto* dialog = shell.window()->findChild<QDialog*>(QStringLiteral("confirmDialog"))) {
            ok = save(dialog, folder, QStringLiteral("confirm")) && ok;
            // Declines, so the unlinking is not confirmed, and the settle after it lets the dialog
            // finish closing while the shell still exists.
            dialog->reject();
        }
        settle();
    }
    return ok;
}

} // namespace shots
