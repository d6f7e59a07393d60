// A print job for CUPS made of a PDF as it is: CUPS takes PDF as a job format and turns it
// into what the printer speaks, so the printer gets vector text and drawings rather than
// pictures of pages. Used by both engines (printing documents, printing web pages).
#pragma once

#include <QByteArray>
#include <QString>

class QPrinter;

namespace cups {

// Sends `pdf` as one job named `jobName` to the CUPS queue `queue`, on the sheet of its first
// page; with `chosen` (the printer of a print dialog) also its copies, page range (unless
// `rangeApplied`: the PDF holds only the chosen pages), sides and colour. False when the
// scheduler refused the job.
bool submitPdf(const QByteArray& pdf, const QString& queue, const QString& jobName,
               const QPrinter* chosen, bool rangeApplied = false);

} // namespace cups
