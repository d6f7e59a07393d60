// What the queue cards, the agenda list and the day grid do with an appointment row: the
// status table, the reminder and follow-up messages, starting the visit, billing, and the
// WhatsApp reminder. One place, so the three views say and do the same.
#pragma once

#include "clinic/core/repo/appointment_status.h"
#include "desk/core/util/values.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <optional>

#include <QCoroTask>

class Clinic;
class QWidget;
namespace kit {
class Pill;
} // namespace kit

namespace appts {

// WhatsApp's click-to-chat address; the number and the message are appended to it.
inline constexpr char16_t kWhatsAppBase[] = u"https://wa.me/";

// The label and colour of an appointment status; an unknown status shows its code in grey.
[[nodiscard]] QString statusLabel(const QString& status);
[[nodiscard]] QColor statusColor(const QString& status);

// The status as a pill: its label in its colour.
[[nodiscard]] kit::Pill* statusPill(const QString& status, QWidget* parent = nullptr);

// The WhatsApp click-to-chat address for `phone` (its digits; a leading 00 dropped, a
// leading 0 replaced by `dialCode`) with `message` encoded as a URI component.
[[nodiscard]] QString waLink(const QString& phone, const QString& message, const QString& dialCode);

// "مرحباً …، نذكّرك بموعدك في …": `tomorrow` says "غداً" before the date, else "يوم". `start`
// none gives the date of `fallback` and "—" for the time.
[[nodiscard]] QString reminderText(const QString& patient, const QString& clinicName,
                                   const std::optional<QDateTime>& start, bool tomorrow,
                                   const QDateTime& fallback);
[[nodiscard]] QString followUpText(const QString& patient, const QString& clinicName);

// Opens the WhatsApp link for `phone` with `message` in the system's browser.
void openWhatsApp(const Clinic& clinic, const QString& phone, const QString& message);
// The reminder of an appointment row sent from the agenda (list or grid); the shown day
// stands in for an unreadable start.
void remindAppointment(Clinic& clinic, const Row& appt, const QDate& shownDay);

// Takes `action` on the appointment row through the repository (the visit screen for
// starting a visit). A refusal (the appointment changed on another workstation meanwhile,
// say) shows its reason as a toast on `context` when it is given.
void act(QWidget* context, Clinic& clinic, Appt::Action action, const Row& appt);
// Opens the charge dialog for the appointment's patient, tied to the appointment and its
// visit; does nothing when the patient row is gone. `context` should outlive a reload of
// the view that asked (its window does).
QCoro::Task<void> chargeAppointment(QWidget* context, Clinic& clinic, Row appt);

} // namespace appts
