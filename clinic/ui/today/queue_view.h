// The queue mode's parts: the four counters, the four status columns of queue cards, and
// the reminders panel (tomorrow's bookings and, for doctors, the follow-ups due).
#pragma once

#include "clinic/core/read/reminders.h"
#include "desk/core/util/values.h"

#include <QDateTime>

class Clinic;
class QWidget;

namespace today {

class QueueKeys;

inline constexpr int kRemindersWidth = 290;

// The counters of the day: booked (not cancelled), waiting, seen and no-shows.
[[nodiscard]] QWidget* statCards(const Rows& rows);
// The columns "عند الطبيب", "في الانتظار", "محجوزون لم يصلوا" and "انتهى"; `keys` (none
// for a view of its own) moves the keyboard between their cards.
[[nodiscard]] QWidget* queueColumns(Clinic& clinic, const Rows& rows, QueueKeys* keys = nullptr);

[[nodiscard]] QWidget* remindersView(Clinic& clinic, const Reminders& reminders);

} // namespace today
