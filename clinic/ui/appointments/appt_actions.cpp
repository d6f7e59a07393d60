// Shared appointment actions and texts of the front desk.
#include "clinic/ui/appointments/appt_actions.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/flows/visit_flows.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/theme/palette.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace appts {

namespace {

// The colour of each status, from the palette; the labels are the status table's.
struct StatusLook {
    // The stored status code, compared letter for letter with the status of a row.
    const char* code;
    // Held as an address into the palette, so the colour is read when statusColor asks for it and
    // not when the table is built.
    const QColor* color;
};

const StatusLook kStatuses[] = {
    {"booked", &theme::ink},   {"arrived", &theme::warning}, {"in_room", &theme::brand},
    {"done", &theme::success}, {"no_show", &theme::muted},   {"cancelled", &theme::danger},
};

// Walks the table in order and gives null for a code that is not in it, so a caller must test the
// result before reading its colour.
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
    // muted is also the colour of no_show, so an unknown code and a missed appointment differ by
    // their label and not by their colour.
    return s ? *s->color : theme::muted;
}

kit::Pill* statusPill(const QString& status, QWidget* parent) {
    return new kit::Pill(statusLabel(status), statusColor(status), parent);
}

QString waLink(const QString& phone, const QString& message, const QString& dialCode) {
    QString digits;
    // Spaces, dashes, brackets and a leading plus fall out here, so the two prefix tests below see
    // bare digits.
    for (const QChar c : util::latinDigits(phone))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    // The double zero must be tested before the single one. With the dial code 49, "0049 171"
    // becomes 0049171 and then 49171; tested the other way round it would lose one zero and gain a
    // second prefix, 49049171. A local "0171" becomes 49171, and a number with neither prefix
    // passes as it is.
    if (digits.startsWith(QLatin1String("00"))) digits = digits.mid(2);
    if (digits.startsWith(QLatin1Char('0'))) digits = dialCode + digits.mid(1);
    // Encoded as a URI component: only letters, digits and - _ . ! ~ * ' ( ) stay as they are.
    return QString::fromUtf16(kWhatsAppBase) + digits + QStringLiteral("?text=") +
           QString::fromLatin1(QUrl::toPercentEncoding(message, "!~*'()"));
}

QString reminderText(const QString& patient, const QString& clinicName,
                     const std::optional<QDateTime>& start, bool tomorrow,
                     const QDateTime& fallback) {
    // The fallback supplies a date but not a time: its hour is not shown, because the time below
    // comes from `start` alone.
    const QString date = util::longDate(start ? *start : fallback);
    const QString time = start ? start->toString(QStringLiteral("HH:mm")) : QStringLiteral("—");
    // The joining words carry their own spaces, so a changed piece has to keep the space at the
    // side where a name, date or time follows.
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، نذكّرك بموعدك في ") + clinicName +
           (tomorrow ? QStringLiteral(" غداً ") : QStringLiteral(" يوم ")) + date +
           QStringLiteral(" الساعة ") + time + QStringLiteral(". نرجو إعلامنا إذا تعذّر حضورك.");
}

QString followUpText(const QString& patient, const QString& clinicName) {
    return QStringLiteral("مرحباً ") + patient + QStringLiteral("، حان موعد مراجعتك في ") +
           clinicName + QStringLiteral(". نرجو التواصل معنا لحجز موعد مناسب.");
}

void openWhatsApp(const Clinic& clinic, const QString& phone, const QString& message) {
    QDesktopServices::openUrl(QUrl(waLink(phone, message, clinic.session().dialCode())));
}

void remindAppointment(Clinic& clinic, const Row& appt, const QDate& shownDay) {
    // `tomorrow` is false whatever the day, so the message names the date after "يوم". The
    // midnight built from `shownDay` serves for its date, and does not reach the patient as an
    // hour.
    const QString text =
        reminderText(util::s(appt.value(QStringLiteral("patient"))), clinic.session().clinicName(),
                     util::parseUtc(appt.value(QStringLiteral("starts_at"))), false,
                     QDateTime(shownDay, QTime(0, 0)));
    openWhatsApp(clinic, util::s(appt.value(QStringLiteral("phone"))), text);
}

void act(QWidget* context, Clinic& clinic, Appt::Action action, const Row& appt) {
    const QString id = util::s(appt.value(QStringLiteral("id")));
    // An exception derived from std::exception, thrown by a call in any branch, ends in the one
    // toast below; with a null `context` it is dropped silently.
    try {
        switch (action) {
        case Appt::Action::arrive:
            clinic.arrive(id);
            return;
        case Appt::Action::startVisit:
            clinicui::startVisit(context, clinic, util::s(appt.value(QStringLiteral("patient_id"))),
                                 id);
            return;
        case Appt::Action::finish:
            return; // the visit screen finishes visits
        // These four differ in nothing but the status they lead to, which Appt::target gives and
        // Appt::code turns into the stored code.
        case Appt::Action::sendIn:
        case Appt::Action::noShow:
        case Appt::Action::cancel:
        case Appt::Action::rebook:
            clinic.setStatus(id, Appt::code(Appt::target(action)));
            return;
        }
    } catch (const std::exception& e) {
        if (context) kit::toast(context, kit::failureText(e), true);
    }
}

QCoro::Task<void> chargeAppointment(QWidget* context, Clinic& clinic, Row appt) {
    // The patient is read again by its id, since the charge dialog needs the patient's row and the
    // appointment row holds just the reference.
    const std::optional<Row> patient =
        clinic.patient(util::s(appt.value(QStringLiteral("patient_id"))));
    if (!patient) co_return;
    // The row and both ids are locals of the coroutine, so they stay alive while it waits for the
    // dialog, even if the view that asked has been rebuilt.
    const Row p = *patient;
    const QString apptId = util::s(appt.value(QStringLiteral("id")));
    const QString visitId = util::s(appt.value(QStringLiteral("visit_id")));
    co_await chargeDialog(context, clinic, p, apptId, visitId);
}

} // namespace appts
