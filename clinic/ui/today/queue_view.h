// The queue mode's parts: the four counters, the four status columns of queue cards, and
// the reminders panel (tomorrow's bookings and, for doctors, the follow-ups due).
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>

class Clinic;
class QWidget;

namespace today {

inline constexpr int kRemindersWidth = 290;

// The counters of the day: booked (not cancelled), waiting, seen and no-shows.
[[nodiscard]] QWidget* statCards(const Rows& rows);
// The columns "عند الطبيب", "في الانتظار", "محجوزون لم يصلوا" and "انتهى".
[[nodiscard]] QWidget* queueColumns(Clinic& clinic, const Rows& rows);

struct Reminders {
    Rows tomorrow;  // tomorrow's booked appointments
    Rows followUps; // patients whose follow-up is due and who have not booked (doctors only)
    bool operator==(const Reminders&) const = default;
};
[[nodiscard]] Reminders loadReminders(Clinic& clinic, const QDateTime& now);
[[nodiscard]] QWidget* remindersView(Clinic& clinic, const Reminders& reminders);

} // namespace today
