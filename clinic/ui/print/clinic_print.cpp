// The clinic's documents on paper and as PDF files chosen in a dialog: the documents come as
// data from the clinic's core (clinic_docs), the layout and the printer from DeskPrint.
#include "clinic/ui/print/clinic_print.h"

#include "clinic/core/print/clinic_docs.h"
#include "clinic/core/repo/clinic.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/print/desk_print.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>

namespace {

// Prints invoices and prescriptions or saves them as PDF files. Each public function first builds
// a PrintDoc from the clinic's data, then hands it to DeskPrint, either to print it or to turn it
// into bytes. The saving functions make those bytes before asking for a path and write them last,
// so cancelling leaves the disk untouched. Errors are not caught here and reach whoever awaits the
// task.
const QString kA5 = QStringLiteral("a5");

// The workstation's printing (its settings and the clinic's letterhead): the one place the
// clinic's screens reach the Desk, through this adapter.
DeskPrint printerOf(Clinic& clinic) {
    return DeskPrint(clinic.desk());
}

// Asks where to save `name`.pdf; none when cancelled.
QCoro::Task<std::optional<QString>> askPdfPath(QWidget* context, QString name) {
    // Falls back to the home folder when the system reports no documents folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QDir::homePath();
    auto* dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("حفظ PDF"),
                                   folder, QStringLiteral("PDF (*.pdf)"));
    dialog->setObjectName(QStringLiteral("pdfDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix, so "visit" is saved as "visit.pdf".
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->selectFile(name + QStringLiteral(".pdf"));
    std::optional<QString> chosen;
    // Captures a local by reference, which holds because the local lives in this coroutine's frame
    // while it is suspended at the wait below.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [&chosen](const QString& path) { chosen = path; });
    const int result = co_await kit::openAndWait(dialog);
    // An accepted dialog still has to have reported a path; an empty one counts as cancelled.
    if (result != QDialog::Accepted || !chosen || chosen->isEmpty()) co_return std::nullopt;
    co_return chosen;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit(). If opening, a short
    // write or the commit fails, this throws and a file already at `path` keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("تعذّر حفظ الملف: ").toStdString() +
                                 file.errorString().toStdString());
}

} // namespace

QCoro::Task<void> printInvoice(QWidget* context, Clinic& clinic, QString invoiceId) {
    const PrintDoc doc = printing::invoiceDoc(clinic, invoiceId);
    DeskPrint printer = printerOf(clinic);
    const std::optional<QString> paper;
    co_await printer.print(doc, paper, context);
}

QCoro::Task<void> printPrescription(QWidget* context, Clinic& clinic, QString visitId) {
    const PrintDoc doc = printing::prescriptionDoc(clinic, visitId);
    DeskPrint printer = printerOf(clinic);
    const std::optional<QString> paper = kA5;
    co_await printer.print(doc, paper, context);
}

QCoro::Task<std::optional<QString>> saveInvoicePdf(QWidget* context, Clinic& clinic,
                                                   QString invoiceId) {
    // Built before asking, so that a failure shows at once and the file dialog's wait does
    // not outlive the caller's repository.
    const PrintDoc doc = printing::invoiceDoc(clinic, invoiceId);
    const QByteArray pdf = printerOf(clinic).build(doc);
    const QString name = docName(doc);
    const std::optional<QString> path = co_await askPdfPath(context, name);
    if (path) writeFile(*path, pdf);
    co_return path;
}

QCoro::Task<std::optional<QString>> savePrescriptionPdf(QWidget* context, Clinic& clinic,
                                                        QString visitId) {
    const PrintDoc doc = printing::prescriptionDoc(clinic, visitId);
    const QByteArray pdf = printerOf(clinic).build(doc, kA5);
    const QString name = docName(doc);
    const std::optional<QString> path = co_await askPdfPath(context, name);
    if (path) writeFile(*path, pdf);
    co_return path;
}

bool printsOnSave(Clinic& clinic) {
    return printerOf(clinic).settings().value(QStringLiteral("auto")).toBool();
}

QCoro::Task<void> printA4(QWidget* context, Clinic& clinic, PrintDoc doc) {
    DeskPrint printer = printerOf(clinic);
    const std::optional<QString> paper = QStringLiteral("a4");
    co_await printer.print(doc, paper, context);
}
