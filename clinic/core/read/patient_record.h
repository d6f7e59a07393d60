// A patient's whole file as one JSON object, for a patient who asks for his record or a
// system that takes it over: the patient row, visits with their prescriptions, appointments,
// invoices with their lines and payments, medical reports, attachments (their records, not
// their content), dental items and treatment plans as stored, periodontal charts with their
// teeth and summaries, the current pregnancy with its gestational age, and the vaccination
// schedule with each dose's due date and state, as the panels show them at `now`.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <optional>

class Clinic;

// None when no patient has the id.
[[nodiscard]] std::optional<QJsonObject>
patientRecord(const Clinic& clinic, const QString& id,
              const QDateTime& now = QDateTime::currentDateTime());
