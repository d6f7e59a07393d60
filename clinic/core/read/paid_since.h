// What a patient's later payments settled of his invoices, worked out at read time by the
// money rule (MoneyRule::settle); the stored invoices and payments stay as they are.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class Clinic;

// For every live invoice of the patients in `patientIds`, keyed by the invoice's id, the
// amount his payments settled of it since it was written (0 when none).
[[nodiscard]] QHash<QString, double> paidSince(const Clinic& clinic, const QStringList& patientIds);
