// What a patient's screen shows, read in one go: the patient row, his visits, his upcoming
// appointments and his account (invoices and payments merged, newest first).
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>
#include <optional>

class Clinic;

struct PatientFile {
    std::optional<Row> patient; // none when no row has the id
    Rows visits;                // newest first
    Rows upcoming;              // from the start of today, booked, arrived or in the room
    // Each entry has "kind" ("invoice" or "payment"), "id", "amount", "date" (yyyy/MM/dd or
    // "—") and "sort"; invoices also "number", "paid" and "since" (what his
    // payments settled of it, MoneyRule::settle), payments "method".
    Rows account;
    bool operator==(const PatientFile&) const = default;
};

[[nodiscard]] PatientFile loadPatientFile(Clinic& clinic, const QString& id,
                                          const QDateTime& now = QDateTime::currentDateTime());
