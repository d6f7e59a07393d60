// DeskPrint: sending a built PDF to a printer and choosing that printer.
#include "desk/ui/print/desk_print.h"

#include "desk/core/util/values.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/print/print_engine.h"

#include <QDialog>
#include <QPointer>

namespace {

QString text(const QJsonObject& o, const char* key) {
    return util::s(o.value(QLatin1String(key)).toVariant());
}

} // namespace

bool DeskPrint::printDirect(const QByteArray& pdf, const QString& url, const QString& jobName) {
    return printEngine().printTo(pdf, url, jobName);
}

QCoro::Task<void> DeskPrint::print(PrintDoc doc, std::optional<QString> paper, QWidget* context) {
    const QJsonObject stored = settings();
    const QByteArray pdf = build(doc, paper);
    const QJsonObject printer = stored.value(QStringLiteral("printer")).toObject();
    const QString url = text(printer, "url");
    // Throws when the engine's library cannot be loaded; the exception then reaches whoever awaits
    // the task.
    PrintEngine& engine = printEngine();
    const QString job = docName(doc);
    // A job taken by the stored printer ends here, with no dialog shown.
    if (!url.isEmpty() && engine.printTo(pdf, url, job)) co_return;

    // No printer chosen, or it refused the job: the system's print dialog, same PDF.
    QDialog* dialog =
        engine.printDialog(context ? context->window() : nullptr, job, QString(), false);
    // The dialog may be destroyed with its parent window while it is awaited; the guard is then
    // null and nothing is printed.
    const QPointer<QDialog> guard(dialog);
    dialog->setObjectName(QStringLiteral("printDialog"));
    dialog->setWindowTitle(doc.title);
    // After this line only locals are used, since the DeskPrint itself may be gone: callers may
    // start the print on a temporary.
    const int result = co_await kit::openAndWait(dialog);
    if (result == QDialog::Accepted && guard) engine.printChosen(guard, pdf);
}

QCoro::Task<std::optional<QString>> DeskPrint::pickPrinter(QWidget* context) {
    // The caller's DeskPrint may be gone when the picker closes; the Desk is not.
    Desk& desk = m_desk;
    PrintEngine& engine = printEngine();
    const QJsonObject current = settings().value(QStringLiteral("printer")).toObject();
    QDialog* dialog = engine.printDialog(context ? context->window() : nullptr, QString(),
                                         text(current, "url"), true);
    const QPointer<QDialog> guard(dialog);
    dialog->setObjectName(QStringLiteral("printerPicker"));
    dialog->setWindowTitle(QStringLiteral("اختيار الطابعة"));
    const int result = co_await kit::openAndWait(dialog);
    // Read through the guard, because the choice lives in the dialog.
    const QString url = guard ? engine.chosenPrinter(guard) : QString();
    if (result != QDialog::Accepted || url.isEmpty()) co_return std::nullopt;
    const QString described = engine.describe(url);
    // The name is for display, so the url stands in when the system has no description.
    const QString name = described.isEmpty() ? url : described;
    DeskPrint after(desk);
    // Read again after the wait, so settings saved while the picker was open are kept and only the
    // printer entry is replaced.
    QJsonObject next = after.settings();
    next.insert(QStringLiteral("printer"), QJsonObject{{"url", url}, {"name", name}});
    after.save(next);
    co_return name;
}
