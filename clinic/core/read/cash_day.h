// The cash box figures of one day, read for the billing screen.
#pragma once

#include "desk/core/util/values.h"

#include <QDateTime>

class Clinic;

struct CashDay {
    // The day's invoices, newest first, with the patient's name ("patient"), what the patient's
    // later payments settled of each ("_since", by MoneyRule::settle) and what the list shows:
    // "_time" (HH:mm), "_owes" and "_pay" (what is still owed, or how it was paid).
    Rows invoices;
    // The payments taken on the day, newest first, with "patient", "_time" and "_pay" (the
    // method).
    Rows payments;
    // The day's list: the invoices and the payments together, newest first. Each has "kind"
    // ("invoice" or "payment") and the texts of its cells: "_number", "_time", "patient",
    // "_pay", "_total" (an invoice's total, "—" for a payment) and "_taken" (the money taken
    // with it on the day: what was paid on the invoice when written, or the payment), so that
    // "_taken" adds up to `collected`.
    Rows entries;
    double billed = 0;
    double collectedOnInvoices = 0;
    double collected = 0; // on invoices and in the day's payments
    double unpaid = 0;    // still owed on the day's invoices, after the later payments
    double month = 0;     // taken since the first of the month
    bool operator==(const CashDay&) const = default;
};

// The cash box of the local day of `shown`.
[[nodiscard]] CashDay loadCashDay(const Clinic& clinic, const QDateTime& shown);
