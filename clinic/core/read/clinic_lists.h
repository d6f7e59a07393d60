// The lists the clinic's screens and dialogs show, read as plain rows: services, the busy
// times of a day, a patient's medical reports, attachments and recent visits, one invoice
// with its lines, and the visit screen's record.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QSet>
#include <optional>

class Clinic;

// The services not deleted, in the price list's order (sort, then name); with `activeOnly`
// only the ones offered for booking and billing.
[[nodiscard]] Rows loadServices(const Clinic& clinic, bool activeOnly);

// The service booked with appointment `apptId`, when it names one that is not deleted.
[[nodiscard]] std::optional<Row> appointmentService(const Clinic& clinic, const QString& apptId);

// The local start times (HH:mm) of `day`'s appointments that are neither cancelled nor
// no-show: the times the booking dialog greys.
[[nodiscard]] QSet<QString> busyTimes(const Clinic& clinic, const QDate& day);

// A patient's medical reports, newest first.
[[nodiscard]] Rows patientReports(const Clinic& clinic, const QString& patientId);
// A patient's attachments, newest first.
[[nodiscard]] Rows patientAttachments(const Clinic& clinic, const QString& patientId);
// The patient's latest 20 visits (id, started_at, diagnosis) a medical report can refer to.
[[nodiscard]] Rows reportVisits(const Clinic& clinic, const QString& patientId);

struct InvoiceRecord {
    Row invoice;
    std::optional<Row> patient;
    Rows lines;
    double paidSince = 0; // what the patient's later payments settled of it (MoneyRule::settle)
};
// One invoice with its patient and lines; none when no invoice has the id.
[[nodiscard]] std::optional<InvoiceRecord> loadInvoice(const Clinic& clinic, const QString& id);

// What the visit screen shows of one visit: the visit, its patient, the patient's earlier
// visits (newest first, at most `previousLimit`) and the prescription with its lines.
struct VisitRecord {
    Row visit;
    Row patient;
    Rows previous;
    std::optional<Row> prescription;
    Rows lines;
};
// None when the visit or its patient does not exist.
[[nodiscard]] std::optional<VisitRecord> loadVisit(const Clinic& clinic, const QString& id,
                                                   int previousLimit);
