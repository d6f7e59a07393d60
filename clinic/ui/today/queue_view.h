// The queue mode's parts: the four counters, the four status columns of queue cards, and
// the reminders panel (tomorrow's bookings and, for doctors, the follow-ups due).
#pragma once

#include "clinic/core/read/reminders.h"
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

[[nodiscard]] QWidget* remindersView(Clinic& clinic, const Reminders& reminders);

} // namespace today
