// Shared appointment actions and texts of the front desk.
#include "clinic/ui/today/appt_actions.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/billing/billing.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/today/today_screen.h"
#include "clinic/ui/visit/visit_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/theme/palette.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace today {

namespace {

// The colour of each status, from the palette; the labels are the status table's.
struct StatusLook {
    const char* code;
    // A pointer, so the table holds only addresses and the colour is read from the palette at the
    // time of use.
    const QColor* color;
};

// Codes are compared exactly with the stored status, so a new status needs its own entry here or
// it takes the muted fallback colour.
const StatusLook kStatuses[] = {
    {"booked", &theme::ink},   {"arrived", &theme::warning}, {"in_room", &theme::brand},
    {"done", &theme::success}, {"no_show", &theme::muted},   {"cancelled", &theme::danger},
};

// Gives a pointer into the static table, valid for the whole run, or null for an unknown status;
// callers must test it.
const StatusLook* lookOf(const QString& status) {
    for (const StatusLook& s : kStatuses)
        if (status == QLatin1String(s.code)) return &s;
    return nullptr;
}

} // namespace

QString statusLabel(const QString& status) {
    return Appt::labelOf(status);
}

QColor statusColor(const QString& status) {
    const StatusLook* s = lookOf(status);
    return s ? *s->color : theme::muted;
}

QString dialCode(const Desk& desk) {
    const QString code = util::s(desk.account().value(QStringLiteral("dial_code")).toVariant());
    return code.isEmpty() ? QString::fromUtf16(kDefaultDialCode) : code;
}

QString reminderText(const QString& patient, const QString& clinicName,
                     const std::optional<QDateTime>& start, bool tomorrow,
                     const QDateTime& fallback) {
    // Date and time fall back separately. The date can be borrowed from `fallback`, but a time
    // would be invented, so it becomes a dash; a start at 09:30 prints 09:30.
    const QString date = util::longDate(start ? *start : fallback);
    const QString time = start ? start->toString(QStringLiteral("HH:mm")) : QStringLiteral("—");
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، نذكّرك بموعدك في ") + clinicName +
           (tomorrow ? QStringLiteral(" غداً ") : QStringLiteral(" يوم ")) + date +
           QStringLiteral(" الساعة ") + time + QStringLiteral(". نرجو إعلامنا إذا تعذّر حضورك.");
}

QString followUpText(const QString& patient, const QString& clinicName) {
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، حان موعد مراجعتك في ") +
           clinicName + QStringLiteral(". نرجو التواصل معنا لحجز موعد مناسب.");
}

void openWhatsApp(const Desk& desk, const QString& phone, const QString& message) {
    QDesktopServices::openUrl(QUrl(waLink(phone, message, dialCode(desk))));
}

// Passes false for `tomorrow`, as the agenda may show any day and the plain wording fits them all.
// Midnight only carries the shown day's date; it is not printed as a time.
void remindAppointment(Clinic& clinic, const Row& appt, const QDate& shownDay) {
    const QString text =
        reminderText(util::s(appt.value(QStringLiteral("patient"))), clinic.desk().wsName(),
                     util::parseUtc(appt.value(QStringLiteral("starts_at"))), false,
                     QDateTime(shownDay, QTime(0, 0)));
    openWhatsApp(clinic.desk(), util::s(appt.value(QStringLiteral("phone"))), text);
}

void startVisit(QWidget* context, Clinic& clinic, const Row& appt) {
    QString visit;
    try {
        visit = clinic.startVisit(util::s(appt.value(QStringLiteral("patient_id"))),
                                  util::s(appt.value(QStringLiteral("id"))));
    } catch (const std::exception& e) {
        if (context) kit::toast(context, kit::failureText(e), true);
        // Leaves before the push, so no visit screen opens on an empty visit id.
        return;
    }
    clinicui::pushScreen(context, new VisitScreen(clinic, visit));
}

// Maps the action to one repository call. The switch names its cases without a default, which lets
// the compiler warn when an action is added but not handled here.
void act(QWidget* context, Clinic& clinic, Appt::Action action, const Row& appt) {
    const QString id = util::s(appt.value(QStringLiteral("id")));
    try {
        switch (action) {
        case Appt::Action::arrive:
            clinic.arrive(id);
            return;
        case Appt::Action::startVisit:
            // Handles its own refusal, so a failed start gives one toast and not a second from the
            // catch below.
            startVisit(context, clinic, appt);
            return;
        case Appt::Action::finish:
            return; // the visit screen finishes visits
        case Appt::Action::sendIn:
        case Appt::Action::noShow:
        case Appt::Action::cancel:
        case Appt::Action::rebook:
            // These four differ only in the status they lead to, which Appt::target decides, so
            // they share one call.
            clinic.setStatus(id, Appt::code(Appt::target(action)));
            return;
        }
    } catch (const std::exception& e) {
        // The context may be null, as from a queue menu whose card has gone; the failure then
        // passes without a toast.
        if (context) kit::toast(context, kit::failureText(e), true);
    }
}

// The row is taken by value because the coroutine outlives the click that started it; `clinic` is
// a reference and must last until the dialog closes.
QCoro::Task<void> chargeAppointment(QWidget* context, Clinic& clinic, Row appt) {
    const std::optional<Row> patient = clinic.db().find(
        QStringLiteral("cl_patients"), util::s(appt.value(QStringLiteral("patient_id"))));
    if (!patient) co_return;
    const Row p = *patient;
    const QString apptId = util::s(appt.value(QStringLiteral("id")));
    // Can be empty, when the appointment has no visit yet.
    const QString visitId = util::s(appt.value(QStringLiteral("visit_id")));
    co_await chargeDialog(context, clinic, p, apptId, visitId);
}

} // namespace today
