// The clinic's printed documents as data: a visit's prescription and an invoice, read from
// the local database and laid out as PrintDoc for the print framework (or a PDF file).
#pragma once

#include "desk/core/print/print_doc.h"

#include <QString>

class Clinic;

namespace printing {

// The prescription of visit `visitId`. Throws ClinicError "لا وصفة في هذه المعاينة." when the
// visit has none, and for a visit that does not exist.
[[nodiscard]] PrintDoc prescriptionDoc(Clinic& clinic, const QString& visitId);
// Invoice `invoiceId` with its lines and totals. Throws ClinicError for an unknown invoice.
[[nodiscard]] PrintDoc invoiceDoc(Clinic& clinic, const QString& invoiceId);

} // namespace printing
