// Printing on the system's printers, as the interface uses it. What it needs (Qt Print
// Support and CUPS; elsewhere Qt Pdf, which paints a built PDF on a printer) lives in a library of
// its own (desk/engine/print) loaded the first time something is printed or a printer is chosen;
// building a PDF needs none of it.
#pragma once

#include <QByteArray>
#include <QString>

class QDialog;
class QWidget;

class PrintEngine {
public:
    // Paints every page of `pdf` on the printer named `printer`, as the job `jobName`; false
    // when there is no such printer or it refused the job.
    virtual bool printTo(const QByteArray& pdf, const QString& printer, const QString& jobName) = 0;
    // The system's print dialog for the job `jobName`, with its own printer (preset to
    // `printer` when that is not empty); `chooseOnly` leaves out the job's options (pages,
    // copies). Not yet open; deleting it frees its printer.
    [[nodiscard]] virtual QDialog* printDialog(QWidget* parent, const QString& jobName,
                                               const QString& printer, bool chooseOnly) = 0;
    // Paints every page of `pdf` on the printer chosen in `dialog`; false when it refused.
    virtual bool printChosen(QDialog* dialog, const QByteArray& pdf) = 0;
    // The name of the printer chosen in `dialog`.
    [[nodiscard]] virtual QString chosenPrinter(QDialog* dialog) = 0;
    // The system's description of the printer named `printer`, empty when there is none.
    [[nodiscard]] virtual QString describe(const QString& printer) = 0;

protected:
    PrintEngine() = default;
    ~PrintEngine() = default;
    Q_DISABLE_COPY_MOVE(PrintEngine)
};

// The engine, its library loaded on the first call. Throws std::runtime_error with a message
// for the user when the library cannot be loaded.
[[nodiscard]] PrintEngine& printEngine();

// The name of the exported function of the print engine's library, returning PrintEngine*.
inline constexpr const char* kPrintEngineEntry = "quorvel_print_engine";
