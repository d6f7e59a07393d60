// Pictures of the front desk on the sample clinic: the queue (owner and receptionist), the
// agenda as a grid (today, with the present-time line, overlapping blocks and a block being
// dragged) and as a list, an empty agenda day, and the booking dialog.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/agenda/day_grid.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/today/today_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/shell/desk_shell.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace shots {

namespace {

// Returns the first visible form dialog, whichever it is, so no more than one may be open when
// this is called. With none open it returns null.
kit::FormDialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<kit::FormDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Sends a left-button event straight to the widget, with the position in its own coordinates and
// the screen position worked out from it. The handler has finished when this returns.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool saveDialog(const QString& folder, const QString& name) {
    kit::FormDialog* dialog = shownDialog();
    if (!dialog) {
        qWarning("no dialog for %s", qPrintable(name));
        return false;
    }
    const bool ok = save(dialog, folder, name);
    // Rejecting closes the dialog without booking and clears the way for the next one, since the
    // lookup cannot tell two open dialogs apart.
    dialog->reject();
    settle();
    return ok;
}

} // namespace

bool renderToday(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    Clinic clinic(*d.desk);
    const ClinicSample sample = seedClinicSample(clinic);
    // A follow-up due for the doctor's reminders.
    const QString visit = clinic.startVisit(sample.patients.at(30));
    // The date is counted from today, so the follow-up is two days ahead whenever the pictures are
    // taken. It is saved while the visit is still open, before it is finished.
    clinic.saveVisit(
        visit,
        {{"follow_up_on", QDate::currentDate().addDays(2).toString(QStringLiteral("yyyy-MM-dd"))}});
    clinic.finishVisit(visit);

    for (const bool owner : {true, false}) {
        // The role is set before the screen is built, so each screen is made for its own user. The
        // false passed below asks for the queue; the agenda screens pass true.
        DeskProbe::stage(*d.desk, Stage::ready, owner ? d.owner : d.reception);
        TodayScreen queue(clinic, false);
        ok = save(&queue, folder,
                  owner ? QStringLiteral("today-queue-owner")
                        : QStringLiteral("today-queue-reception"),
                  kWindow) &&
             ok;
    }

    {
        // The receptionist's window at 1366×768: the side bar beside the queue's columns.
        DeskProbe::stage(*d.desk, Stage::ready, d.reception);
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("today"));
        ok = save(&shell, folder, QStringLiteral("today-queue-window"), kWindow) && ok;
        // A card's ⋮ menu over the queue, composed as it shows on screen.
        if (auto* more = shell.findChild<QPushButton*>(QStringLiteral("cardMenu"))) {
            more->click();
            settle();
            if (auto* menu = shell.findChild<QMenu*>(QStringLiteral("queueMenu"))) {
                // The menu is a window of its own and is missing from a grab of the shell, so its
                // picture is painted over the shell's.
                QPixmap screen = shell.grab();
                QPainter painter(&screen);
                // Both positions are on the screen, and their difference is the menu's place
                // within the shell: a menu at (400, 300) over a shell at (100, 50) is drawn at
                // (300, 250).
                painter.drawPixmap(menu->pos() - shell.mapToGlobal(QPoint(0, 0)), menu->grab());
                painter.end();
                ok =
                    screen.save(QDir(folder).filePath(QStringLiteral("today-card-menu.png"))) && ok;
                menu->close();
                settle();
            }
        }
    }
    // The receptionist was staged last; the agenda and booking pictures are the owner's.
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    {
        TodayScreen agenda(clinic, true);
        ok = save(&agenda, folder, QStringLiteral("agenda-grid-today"), kWindow) && ok;
        // A booked block lifted one slot and a half down, not yet dropped.
        if (auto* grid = agenda.findChild<DayGrid*>()) {
            // The block's area is optional, and the drag is played only if this appointment has a
            // block in the grid.
            if (const auto r = grid->blockArea(sample.appointments.at(8))) {
                QWidget* canvas = grid->canvas();
                const QPointF from = r->center();
                mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
                // Moves in four steps of 17 pixels, to 17, 34, 51 and 68 below the start, with the
                // button held. No release is sent, so the block is still in the air when the
                // picture is taken.
                for (int i = 1; i <= 4; ++i)
                    mouse(canvas, QEvent::MouseMove, from + QPointF(0, 17 * i), Qt::LeftButton);
                ok = save(&agenda, folder, QStringLiteral("agenda-grid-drag"), kWindow) && ok;
            }
        }
    }
    {
        // The morning, where two bookings overlap at 12:00 and 12:10.
        TodayScreen agenda(clinic, true);
        // Sized, shown and settled before scrolling, because the scroll bar has its real range
        // only after layout.
        agenda.resize(kWindow);
        agenda.show();
        settle();
        // The layout is asked for a time in minutes after midnight: 10 × 60 + 30 = 630, or 10:30,
        // which is scrolled to the top so that noon comes into view below it.
        if (auto* grid = agenda.findChild<DayGrid*>())
            grid->scrollArea()->verticalScrollBar()->setValue(
                int(grid->dayLayout().yOf(10 * 60 + 30)));
        ok = save(&agenda, folder, QStringLiteral("agenda-grid-overlap"), kWindow) && ok;
    }
    {
        TodayScreen agenda(clinic, true);
        agenda.setGridView(false);
        ok = save(&agenda, folder, QStringLiteral("agenda-list"), kWindow) && ok;
        // Five days ahead is the day used for both empty pictures, first as a list and then as a
        // grid.
        agenda.setShownDay(QDateTime::currentDateTime().addDays(5));
        ok = save(&agenda, folder, QStringLiteral("agenda-list-empty"), kWindow) && ok;
        agenda.setGridView(true);
        ok = save(&agenda, folder, QStringLiteral("agenda-grid-empty"), kWindow) && ok;
    }
    {
        TodayScreen agenda(clinic, true);
        agenda.resize(kWindow);
        agenda.show();
        settle();
        // Tomorrow keeps the bookings ahead of the present at whatever hour this runs; 18:30 today
        // might already have passed.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        // This dialog starts with a patient and no time; the second starts with a time, 18:30, and
        // no patient. The first must be saved and rejected before the second opens.
        auto booking =
            bookDialog(&agenda, clinic, std::nullopt, tomorrow,
                       clinic.db().find(QStringLiteral("cl_patients"), sample.patients.at(21)));
        settle();
        ok = saveDialog(folder, QStringLiteral("book-dialog-busy")) && ok;
        auto fromGrid = bookDialog(&agenda, clinic, QTime(18, 30), tomorrow);
        settle();
        ok = saveDialog(folder, QStringLiteral("book-dialog-from-grid")) && ok;
    }
    return ok;
}

} // namespace shots
