// DeskPrint: the PDFs of DeskPdf sent to paper, on the stored printer or through the print
// dialog, and the choice of that printer. Settings live in the key-value store under "print".
#pragma once

#include "desk/print/desk_pdf.h"

#include <QCoroTask>

class QWidget;

class DeskPrint final : public DeskPdf {
public:
    using DeskPdf::DeskPdf;

    // Builds and prints: directly to the stored printer, else (or when that fails) through
    // the print dialog. `context` parents the dialog.
    QCoro::Task<void> print(PrintDoc doc, std::optional<QString> paper = {},
                            QWidget* context = nullptr);
    // Lets the user choose the printer for direct printing; answers its name, or none when
    // the picker was cancelled (the stored printer then stays).
    QCoro::Task<std::optional<QString>> pickPrinter(QWidget* context);

    // Sends a built PDF to the printer named `url`; false when the system refused it.
    static bool printDirect(const QByteArray& pdf, const QString& url, const QString& jobName);
};
