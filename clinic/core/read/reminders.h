// What the today screen's reminders panel shows: tomorrow's booked appointments, and for
// doctors the patients whose follow-up falls within a week either side of today and who
// have booked nothing since.
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>

class Clinic;

struct Reminders {
    Rows tomorrow;  // tomorrow's booked appointments
    Rows followUps; // one row per patient: patient_id, due, name, phone, file_no; at most 8
    bool operator==(const Reminders&) const = default;
};

// The reminders at `now`; follow-ups only when the signed-in member is a doctor.
[[nodiscard]] Reminders loadReminders(Clinic& clinic, const QDateTime& now);
