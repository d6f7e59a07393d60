// Pictures of billing: the cash box on a busy day, the charge, payment and invoice dialogs,
// and the clinic's printed documents (invoices on each paper, a long invoice over several
// sheets, a prescription) as PDF files with each page rendered to PNG by pdftoppm.
#include "shots.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/billing/billing.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "clinic/ui/flows/billing_flows.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/shell/desk_shell.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace shots {

namespace {

// Builds the line rows that Clinic::charge takes, one per (name, qty, price) tuple and in the same
// order. The keys are the ones the 60-line invoice in renderBilling writes by hand, so a renamed
// key has to change in both places.
Rows lines(const QList<std::tuple<QString, int, double>>& parts) {
    Rows out;
    for (const auto& [name, qty, price] : parts)
        out << Row{{"name", name}, {"qty", qty}, {"price", price}};
    return out;
}

// A day at the desk on top of the sample clinic: invoices of every kind, cash and other
// methods, part payments, a payment on an older invoice.
void busyDay(Clinic& clinic, const ClinicSample& sample) {
    // Each entry is patient index, lines, method, amount paid and discount. An empty `paid` is not
    // the same as 0.0: the whitening passes 0.0 and is the invoice left unpaid, while entries
    // without an amount pass no value at all. The indexes go up to 31 and are read with at(), so
    // the sample must hold at least 32 patients.
    const QList<std::tuple<int, Rows, QString, std::optional<double>, double>> day{
        {3, lines({{QStringLiteral("معاينة"), 1, 15000}}), "cash", std::nullopt, 0},
        {7,
         lines(
             {{QStringLiteral("حشوة ضوئية"), 2, 60000}, {QStringLiteral("صورة شعاعية"), 1, 10000}}),
         "card", 80000.0, 0},
        {11, lines({{QStringLiteral("تنظيف وتلميع"), 1, 40000}}), "sham_cash", std::nullopt, 5000},
        {14, lines({{QStringLiteral("مراجعة"), 1, 10000}}), "cash", 10000.0, 0},
        {18, lines({{QStringLiteral("قلع جراحي"), 1, 90000}, {QStringLiteral("خياطة"), 1, 15000}}),
         "cash", 50000.0, 0},
        {22, lines({{QStringLiteral("تحليل دم شامل"), 1, 25000}}), "bank", std::nullopt, 0},
        {26, lines({{QStringLiteral("معاينة"), 1, 15000}, {QStringLiteral("تخطيط قلب"), 1, 20000}}),
         "cash", std::nullopt, 0},
        {31, lines({{QStringLiteral("تبييض"), 1, 150000}}), "card", 0.0, 10000},
    };
    // Issued through the day, the latest a few minutes ago (never before midnight).
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime midnight = now.date().startOfDay();
    // Counts the invoices still to come. It is lowered inside the time calculation below, so it
    // runs from 7 for the first of the eight down to 0 for the last.
    int left = int(day.size());
    for (const auto& [patient, parts, method, paid, discount] : day) {
        const QString id =
            clinic.charge(sample.patients.at(patient), parts, method, paid, {}, {}, discount);
        // The first invoice lands 7 + 26 × 7 = 189 minutes ago and the last 7 minutes ago, 26
        // minutes apart.
        QDateTime at = now.addSecs(-60 * (7 + 26 * --left));
        // Shortly after midnight those offsets would reach into yesterday and drop out of today's
        // cash box. Such an invoice gets its own minute instead: the first has left = 7, so 8 - 7
        // puts it at 00:01, the second at 00:02.
        if (at < midnight) at = midnight.addSecs(60 * (day.size() - left));
        // charge() is given no issue time, so the time is written into the stored row afterwards,
        // converted from local time to UTC text.
        clinic.db().update(QStringLiteral("cl_invoices"), id,
                           {{QStringLiteral("issued_at"), util::toUtcText(at)}});
    }
    clinic.payment(sample.owing, 20000, QStringLiteral("cash"), QStringLiteral("دفعة على الحساب"));
    // A later payment towards the whitening left unpaid: the cash box lists it, and the
    // invoice shows what stays owed.
    clinic.payment(sample.patients.at(31), 50000, QStringLiteral("cash"));
}

// Each page of `pdf` as NAME-N.png (pdftoppm at 110 dpi), and the PDF itself.
bool savePages(const QByteArray& pdf, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    QFile file(path);
    // A short write counts as a failure too, because the number of bytes written is compared with
    // the size of the document.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return false;
    // Closing flushes the buffered bytes to disk. pdftoppm reads the file by its path, and without
    // this it could find it cut short.
    file.close();
    QProcess tool;
    // The last argument is only the start of the output name; pdftoppm adds the page number and
    // the extension. At 110 dpi an A4 page comes out at about 910 × 1287 pixels.
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), path,
                QDir(folder).filePath(name)});
    // waitForFinished also answers false when the program could not be started, so a machine
    // without pdftoppm ends here as well. The PDF written above stays in the folder.
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0) {
        qWarning("pdftoppm failed for %s", qPrintable(name));
        return false;
    }
    return true;
}

// Gives the dialog time to appear, then finds it by object name among the window's descendants, or
// answers null. Several blocks below open a dialog of the same name, so each one rejects its
// dialog and settles before the next lookup; otherwise an old one could be found. Because only
// QDialog objects match, callers may cast the result back to QDialog.
QWidget* openDialog(QWidget& window, const char* name) {
    settle(60);
    return window.findChild<QDialog*>(QLatin1String(name));
}

} // namespace

// All pictures share one demo workspace, so the order of the steps matters: each charge or payment
// shows in what is drawn after it. A picture that fails to save only clears `ok` and the rest
// still run, but a dialog that does not open ends the function at once.
bool renderBilling(const QString& folder) {
    bool ok = true;
    Demo d = demo();
    // The method keys must match those used by the charges in this file. The order is given
    // separately because QJsonObject sorts its keys, which would put bank first and cash third.
    DeskProbe::account(
        *d.desk,
        QJsonObject{{"modules", QJsonArray{"dental"}},
                    {"receipt_note", QStringLiteral("نتمنى لكم دوام الصحة")},
                    {"payment_methods", QJsonObject{{"cash", QStringLiteral("نقداً")},
                                                    {"sham_cash", QStringLiteral("شام كاش")},
                                                    {"card", QStringLiteral("بطاقة")},
                                                    {"bank", QStringLiteral("تحويل بنكي")}}},
                    {"payment_methods_order", QJsonArray{"cash", "sham_cash", "card", "bank"}}});
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    Clinic clinic(*d.desk);
    const ClinicSample sample = seedClinicSample(clinic);
    busyDay(clinic, sample);

    // The cash box in the window, as the owner and as the receptionist see it.
    for (const auto& [who, name] :
         {std::pair{d.owner, QStringLiteral("billing-cashbox-owner")},
          std::pair{d.reception, QStringLiteral("billing-cashbox-reception")}}) {
        // The member is switched before the shell and its navigation are built, so both are made
        // for the person in the picture. Each pass builds a new shell for the same reason.
        DeskProbe::stage(*d.desk, Stage::ready, who);
        DeskShell shell(*d.desk, clinicNav(*d.desk));
        shell.go(QStringLiteral("billing"));
        // The call stands to the left of && so that it runs even when an earlier picture failed.
        // The other `ok` lines rely on the same order.
        ok = save(&shell, folder, name, kWindow) && ok;
    }
    // Back to the owner, since the loop ended with the receptionist and everything below is drawn
    // and charged as the owner.
    DeskProbe::stage(*d.desk, Stage::ready, d.owner);
    {
        BillingScreen screen(clinic);
        // busyDay dates its invoices today, so a day further back is free of them.
        screen.setDay(QDateTime::currentDateTime().addDays(-3));
        ok = save(&screen, folder, QStringLiteral("billing-cashbox-empty-day"), QSize(1126, 760)) &&
             ok;
    }

    // The patient must exist, as the result of find() is dereferenced unchecked; seedClinicSample
    // supplies the id. This is a copy read once, handed to the charge and payment dialogs.
    const Row patient = *clinic.db().find(QStringLiteral("cl_patients"), sample.owing);
    // An empty window that serves as parent for the dialogs below, which is where openDialog looks
    // for them.
    QWidget window;
    window.resize(kWindow);
    window.show();
    {
        chargeDialog(&window, clinic, patient);
        QWidget* dialog = openDialog(window, "chargeDialog");
        if (!dialog) return false;
        const QStringList ids = sample.services;
        // The third service is pressed twice on purpose. value() gives an empty id when the list
        // is shorter, and a chip that is not found is skipped.
        for (const QString& id : {ids.value(0), ids.value(2), ids.value(2)})
            if (auto* chip = dialog->findChild<QPushButton*>(QStringLiteral("service_") + id))
                chip->click();
        dialog->findChild<QLineEdit*>(QStringLiteral("freeName"))
            ->setText(QStringLiteral("صورة شعاعية بانورامية"));
        dialog->findChild<QLineEdit*>(QStringLiteral("freePrice"))
            ->setText(QStringLiteral("25000"));
        dialog->findChild<QPushButton*>(QStringLiteral("addLine"))->click();
        dialog->findChild<QLineEdit*>(QStringLiteral("discount"))->setText(QStringLiteral("5000"));
        // setText() does not emit textEdited, which Qt keeps for typing by the user, so the signal
        // is emitted by hand for whatever listens to it.
        dialog->findChild<QLineEdit*>(QStringLiteral("discount"))
            ->textEdited(QStringLiteral("5000"));
        if (auto* card = dialog->findChild<QPushButton*>(QStringLiteral("method_card")))
            card->click();
        ok = save(dialog, folder, QStringLiteral("billing-charge")) && ok;
        // The lower part of the form: the method chips and the live total.
        if (auto* scroll = dialog->findChild<QScrollArea*>()) {
            // The same dialog is used again, so the lines, discount and method entered above are
            // still in it.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ok = save(dialog, folder, QStringLiteral("billing-charge-total")) && ok;
        }
        static_cast<QDialog*>(dialog)->reject();
        settle(60);
    }
    {
        chargeDialog(&window, clinic, patient);
        QWidget* dialog = openDialog(window, "chargeDialog");
        if (!dialog) return false;
        auto* form = static_cast<kit::FormDialog*>(dialog);
        // Saving the untouched form brings up its error. The dialog has to stay open after this
        // call, because it is pictured next.
        form->save();
        ok = save(dialog, folder, QStringLiteral("billing-charge-error")) && ok;
        form->reject();
        settle(60);
    }
    {
        // Many lines: they scroll in their box, the total and the remainder stay in view.
        chargeDialog(&window, clinic, patient);
        QWidget* dialog = openDialog(window, "chargeDialog");
        if (!dialog) return false;
        // The prices run from 5500 to 12000 and add up to 122500, so the 50000 entered below
        // leaves a remainder to show.
        for (int k = 1; k <= 14; ++k) {
            dialog->findChild<QLineEdit*>(QStringLiteral("freeName"))
                ->setText(QStringLiteral("جلسة علاج رقم %1").arg(k));
            dialog->findChild<QLineEdit*>(QStringLiteral("freePrice"))
                ->setText(QString::number(5000 + 500 * k));
            dialog->findChild<QPushButton*>(QStringLiteral("addLine"))->click();
        }
        auto* paid = dialog->findChild<QLineEdit*>(QStringLiteral("paid"));
        paid->setText(QStringLiteral("50000"));
        paid->textEdited(QStringLiteral("50000"));
        settle(60);
        ok = save(dialog, folder, QStringLiteral("billing-charge-many")) && ok;
        static_cast<QDialog*>(dialog)->reject();
        settle(60);
    }
    {
        patientPayment(&window, clinic, patient);
        QWidget* dialog = openDialog(window, "paymentDialog");
        if (!dialog) return false;
        ok = save(dialog, folder, QStringLiteral("billing-payment")) && ok;
        static_cast<QDialog*>(dialog)->reject();
        settle(60);
    }
    // With the price taken per unit, this is 15000 + 2 × 60000 + 40000 = 175000, less 5000
    // discount; 100000 is paid and 70000 stays owed. The id is used again for the printed
    // documents. It is charged after the payment dialog was pictured, so that picture does not
    // include it.
    const QString invoice = clinic.charge(sample.owing,
                                          lines({{QStringLiteral("معاينة"), 1, 15000},
                                                 {QStringLiteral("حشوة ضوئية — السن 16"), 2, 60000},
                                                 {QStringLiteral("تنظيف وتلميع"), 1, 40000}}),
                                          QStringLiteral("sham_cash"), 100000.0, {}, {}, 5000);
    {
        showInvoice(&window, clinic, invoice);
        QWidget* dialog = openDialog(window, "invoiceDialog");
        if (!dialog) return false;
        ok = save(dialog, folder, QStringLiteral("billing-invoice")) && ok;
        // The system's print dialog, in Arabic and right to left.
        if (auto* print = dialog->findChild<QPushButton*>(QStringLiteral("printInvoice"))) {
            // The lookup below can only run if click() returns while the print dialog is still
            // open. The dialog is searched for under the invoice dialog and closed before it.
            print->click();
            settle();
            if (auto* printDialog = dialog->findChild<QDialog*>(QStringLiteral("printDialog"))) {
                ok = save(printDialog, folder, QStringLiteral("print-dialog")) && ok;
                printDialog->reject();
                settle(60);
            }
        }
        static_cast<QDialog*>(dialog)->reject();
        settle(60);
    }
    {
        // The whitening after the later payment: paid since and what remains.
        const Rows last = clinic.db().q(QStringLiteral("SELECT id FROM cl_invoices WHERE "
                                                       "patient_id = ? ORDER BY issued_at DESC "
                                                       "LIMIT 1"),
                                        {sample.patients.at(31)});
        // busyDay gave the whitening the latest time of its invoices, so the newest one of patient
        // 31 is the one wanted. It shows 150000 - 10000 discount - 50000 paid later = 90000 owed.
        const QString whitening = util::s(last.value(0).value(QStringLiteral("id")));
        showInvoice(&window, clinic, whitening);
        QWidget* dialog = openDialog(window, "invoiceDialog");
        if (!dialog) return false;
        ok = save(dialog, folder, QStringLiteral("billing-invoice-later-payment")) && ok;
        static_cast<QDialog*>(dialog)->reject();
        settle(60);
    }

    // The documents.
    for (const QString& paper :
         {QStringLiteral("a4"), QStringLiteral("a5"), QStringLiteral("roll80")})
        ok = savePages(invoicePdf(clinic, invoice, paper), folder,
                       QStringLiteral("billing-invoice-") + paper) &&
             ok;
    Rows many;
    // Quantities cycle through 2, 3, 1 and prices climb from 5500 to 35000, so neighbouring rows
    // differ. Per unit that makes 2420000 in all, or 2417500 after the discount below.
    for (int k = 1; k <= 60; ++k)
        many << Row{{"name", QStringLiteral("جلسة علاج رقم %1").arg(k)},
                    {"qty", 1 + k % 3},
                    {"price", 5000 + 500 * k}};
    const QString longInvoice =
        clinic.charge(sample.owing, many, QStringLiteral("cash"), 500000.0, {}, {}, 2500);
    ok = savePages(invoicePdf(clinic, longInvoice, QStringLiteral("a4")), folder,
                   QStringLiteral("billing-invoice-60-a4")) &&
         ok;

    const QString visit = clinic.startVisit(sample.owing);
    clinic.saveVisit(visit,
                     {{"diagnosis", QStringLiteral("التهاب لب السن 36")},
                      {"follow_up_on", QDate::currentDate().addDays(7).toString(Qt::ISODate)}});
    // Every entry has a name, dose and frequency, but some leave the duration, the instructions or
    // both empty, so the printed prescription is also seen with gaps.
    static const QList<std::tuple<QString, QString, QString, QString, QString>> drugs{
        {"Amoxicillin 500 mg", "كبسولة", "كل 8 ساعات", "7 أيام", "بعد الطعام"},
        {"Ibuprofen 400 mg", "حبة", "عند اللزوم", "3 أيام", "لا تزيد عن 3 حبات يومياً"},
        {"Metronidazole 250 mg", "حبة", "مرتين يومياً", "5 أيام", ""},
        {"Chlorhexidine 0.12%", "مضمضة", "مرتين يومياً", "أسبوع", "لا تبلع"},
        {"Paracetamol 500 mg", "حبة", "كل 6 ساعات", "", "عند الحرارة"},
        {"Omeprazole 20 mg", "كبسولة", "صباحاً", "7 أيام", "قبل الفطور"},
        {"Vitamin C 1000 mg", "فوار", "يومياً", "شهر", ""},
        {"Benzocaine gel", "دهون موضعي", "عند الألم", "", ""},
        {"Clindamycin 300 mg", "كبسولة", "كل 6 ساعات", "7 أيام", "مع كأس ماء كامل"},
        {"Prednisolone 5 mg", "حبة", "صباحاً", "5 أيام", "بعد الطعام"},
        {"Cetirizine 10 mg", "حبة", "مساءً", "10 أيام", ""},
        {"Calcium + D3", "حبة", "يومياً", "شهران", ""},
        {"Zinc 50 mg", "حبة", "يومياً", "شهر", "بعد الغداء"},
        {"Mouthwash", "مضمضة", "بعد كل وجبة", "أسبوعان", ""},
    };
    Rows rx;
    for (const auto& [name, dose, frequency, duration, instructions] : drugs)
        rx << Row{{"name", name},
                  {"dose", dose},
                  {"frequency", frequency},
                  {"duration", duration},
                  {"instructions", instructions}};
    // The visit is read again here, after saveVisit, so that the row passed on is the stored one
    // with its diagnosis and follow-up date.
    clinic.prescribe(*clinic.db().find(QStringLiteral("cl_visits"), visit), rx,
                     QStringLiteral("تجنب الأطعمة الساخنة جداً في اليومين الأولين."));
    ok = savePages(prescriptionPdf(clinic, visit), folder,
                   QStringLiteral("billing-prescription-a5")) &&
         ok;
    return ok;
}

} // namespace shots
