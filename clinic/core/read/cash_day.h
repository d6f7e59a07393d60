// The cash box figures of one day, read for the billing screen.
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>

class Clinic;

struct CashDay {
    // The day's invoices, newest first, with the patient's name ("patient") and what the
    // list shows: "_time" (HH:mm), "_owes" and "_pay" (what is still owed, or the method).
    Rows invoices;
    double billed = 0;
    double collectedOnInvoices = 0;
    double collected = 0; // on invoices and in the day's payments
    double month = 0;     // taken since the first of the month
    bool operator==(const CashDay&) const = default;
};

// The cash box of the local day of `shown`.
[[nodiscard]] CashDay loadCashDay(const Clinic& clinic, const QDateTime& shown);
