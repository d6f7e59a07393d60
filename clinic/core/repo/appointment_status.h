// The appointment's status as one table: its codes, Arabic labels and rank in the day's
// list; which status may follow which through which action; and which actions each status
// offers to whom in each place of the screens. The repository refuses what the table does
// not allow, and the queue, the grid, the agenda list and the patient file offer what it
// offers, so they all agree.
#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace Appt {

enum class Status { booked, arrived, inRoom, done, noShow, cancelled };

// What can be done to an appointment.
enum class Action {
    arrive,     // "وصل": the patient is in the waiting room, with a queue number
    sendIn,     // "أدخله للطبيب": a receptionist sends the waiting patient in
    startVisit, // "أدخل للمعاينة" / "متابعة المعاينة": a doctor starts or continues the visit
    finish,     // the visit was finished on the visit screen
    noShow,     // "لم يحضر"
    cancel,     // "إلغاء الموعد"
    rebook,     // "إعادة إلى محجوز"
};

// Where an appointment's actions are offered.
enum class Place { queueCard, queueMenu, gridMenu, agendaList };

[[nodiscard]] std::optional<Status> statusOf(const QString& code);
[[nodiscard]] QString code(Status status);
// "محجوز", "في الانتظار", "عند الطبيب", "انتهى", "لم يحضر", "ملغى"; an unknown code shows itself.
[[nodiscard]] QString label(Status status);
[[nodiscard]] QString labelOf(const QString& code);
// The order of the day's list: in the room, waiting, booked, done, no-show, cancelled, others.
[[nodiscard]] int rank(const QString& code);

// The status `action` leads to.
[[nodiscard]] Status target(Action action);
// Whether `action` may be taken on an appointment in `from`. Taking an action on an
// appointment already in its target status is allowed and changes nothing.
[[nodiscard]] bool allowed(Action action, Status from);
// Why `action` may not be taken on an appointment whose status is `code` (in Arabic); none
// when it may.
[[nodiscard]] std::optional<QString> refusalFor(Action action, const QString& code);
// The action that a plain change to `to` stands for (set-status), none for "done", which
// only finishing the visit gives.
[[nodiscard]] std::optional<Action> actionTo(Status to);

// The actions `place` offers for an appointment in `status`, in the order shown, to a doctor
// (owner or manager) or to another member.
[[nodiscard]] QList<Action> offered(Place place, Status status, bool doctor);
// The text of `action`'s button or menu entry for an appointment whose status is `code`
// ("أدخل للمعاينة" for a waiting patient, "متابعة المعاينة" for one in the room).
[[nodiscard]] QString actionText(Action action, const QString& code);

} // namespace Appt
