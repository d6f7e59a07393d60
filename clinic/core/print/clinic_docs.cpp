// Prescription and invoice documents from stored rows.
#include "clinic/core/print/clinic_docs.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/money_rule.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/core/util/values.h"

#include <cmath>

namespace printing {

namespace {

using util::i;
using util::n;
using util::s;

// Reads one column as trimmed text, so a value of blanks alone comes back empty and the isEmpty()
// tests below leave it out of the document.
QString field(const Row& row, const char* key) {
    return s(row.value(QLatin1String(key))).trimmed();
}

} // namespace

// Works from the visit outwards: its patient, its prescription, then that prescription's lines in
// their sort order. A patient row that cannot be found does not stop the document; the name is
// then left empty, while a missing visit or prescription throws before anything is laid out.
PrintDoc prescriptionDoc(Clinic& clinic, const QString& visitId) {
    LocalDb& db = clinic.db();
    const auto visit = db.find(QStringLiteral("cl_visits"), visitId);
    if (!visit) throw ClinicError(QStringLiteral("المعاينة غير موجودة."));
    const auto patient =
        db.find(QStringLiteral("cl_patients"), s(visit->value(QStringLiteral("patient_id"))));
    const Rows found =
        db.q(QStringLiteral("SELECT * FROM cl_prescriptions WHERE visit_id = ?"), {visitId});
    if (found.isEmpty()) throw ClinicError(QStringLiteral("لا وصفة في هذه المعاينة."));
    // One prescription is printed per visit: the first row found. The emptiness test above must
    // come before this, since first() on an empty list is not allowed.
    const Row& rx = found.first();
    const Rows lines =
        db.q(QStringLiteral(
                 "SELECT * FROM cl_prescription_lines WHERE prescription_id = ? ORDER BY sort"),
             {rx.value(QStringLiteral("id"))});

    PrintDoc doc;
    doc.title = QStringLiteral("وصفة طبية");
    doc.number = QString::number(i(rx.value(QStringLiteral("number"))));
    doc.date = util::parseUtc(visit->value(QStringLiteral("started_at")));
    doc.subject = patient ? field(*patient, "name") : QString();
    doc.info = QStringLiteral("المريض: ") + (patient ? field(*patient, "name") : QString());
    // The age is added only when Clinic::age can work one out from the birth date; otherwise the
    // line ends after the name.
    if (patient) {
        if (const auto age = Clinic::age(patient->value(QStringLiteral("birth_date"))))
            doc.info += QStringLiteral(" — ") + QString::number(*age) + QStringLiteral(" سنة");
    }
    if (const QString diagnosis = field(*visit, "diagnosis"); !diagnosis.isEmpty())
        doc.info += QStringLiteral("\nالتشخيص: ") + diagnosis;

    // Each medicine becomes a section of at most two texts: the dosing parts joined by dashes,
    // then the instructions. Empty parts are dropped before joining, so a dose "500 mg" with no
    // frequency and a duration "5 days" gives "500 mg — 5 days" without a doubled dash.
    for (const Row& line : lines) {
        QStringList parts;
        for (const char* key : {"dose", "frequency", "duration"})
            if (const QString t = field(line, key); !t.isEmpty()) parts << t;
        QStringList texts;
        if (!parts.isEmpty()) texts << parts.join(QStringLiteral(" — "));
        if (const QString t = field(line, "instructions"); !t.isEmpty()) texts << t;
        doc.sections.append({QStringLiteral("℞ ") + field(line, "name"), texts});
    }

    QStringList note;
    if (const QString t = field(rx, "notes"); !t.isEmpty()) note << t;
    // The test is on the stored text, not on the parsed date: a text that is not blank but cannot
    // be read still gets its line, and dateFmt is then handed no date. A readable date is turned
    // into the start of its day because dateFmt takes a date with a time.
    if (const QVariant follow = visit->value(QStringLiteral("follow_up_on"));
        !s(follow).trimmed().isEmpty()) {
        const auto on = util::parseDate(follow);
        note << QStringLiteral("المراجعة: ") +
                    util::dateFmt(on ? std::optional<QDateTime>(on->startOfDay()) : std::nullopt);
    }
    // The name comes from the visit's doctor; when the desk knows no name for that id, the desk's
    // own user name stands in. This line is added in every case, so the note is never empty.
    QString doctor = clinic.desk().memberName(visit->value(QStringLiteral("doctor_id")));
    if (doctor.isEmpty()) doctor = clinic.desk().userName();
    note << QStringLiteral("الطبيب: ") + doctor;
    doc.note = note.join(QLatin1Char('\n'));
    return doc;
}

// Amounts are taken from the stored invoice and its lines rather than worked out again; the one
// figure computed here is the sum of the lines, which is shown only next to a discount.
PrintDoc invoiceDoc(Clinic& clinic, const QString& invoiceId) {
    LocalDb& db = clinic.db();
    const auto invoice = db.find(QStringLiteral("cl_invoices"), invoiceId);
    if (!invoice) throw ClinicError(QStringLiteral("الفاتورة غير موجودة."));
    const auto patient =
        db.find(QStringLiteral("cl_patients"), s(invoice->value(QStringLiteral("patient_id"))));
    const Rows lines =
        db.q(QStringLiteral("SELECT * FROM cl_invoice_lines WHERE invoice_id = ?"), {invoiceId});

    PrintDoc doc;
    doc.title = QStringLiteral("فاتورة");
    doc.number = QString::number(i(invoice->value(QStringLiteral("number"))));
    doc.date = util::parseUtc(invoice->value(QStringLiteral("issued_at")));
    doc.subject = patient ? field(*patient, "name") : QString();
    // Without a patient row the name is empty and the file number prints as 0.
    doc.info = QStringLiteral("المريض: ") + (patient ? field(*patient, "name") : QString()) +
               QStringLiteral(" — ملف ") +
               QString::number(patient ? i(patient->value(QStringLiteral("file_no"))) : 0);
    double linesSum = 0;
    for (const Row& line : lines) {
        linesSum += n(line.value(QStringLiteral("total")));
        // The rounded quantity serves the detail text alone; the amount of the line stays its
        // stored total. A quantity that rounds to 0 or 1 gives no detail, while 3 gives "3 × " and
        // the price.
        const double qty = std::round(n(line.value(QStringLiteral("qty"))));
        const QString detail = qty < 2 ? QString()
                                       : QString::number(qint64(qty)) + QStringLiteral(" × ") +
                                             Money::fmt(line.value(QStringLiteral("price")), false);
        doc.lines.append(
            {field(line, "name"), detail, Money::fmt(line.value(QStringLiteral("total")), false)});
    }
    const double discount = n(invoice->value(QStringLiteral("discount")));
    const double total = n(invoice->value(QStringLiteral("total")));
    const double paid = n(invoice->value(QStringLiteral("paid")));
    // With a discount the receipt shows what the lines came to before it.
    if (discount > 0) {
        // For lines of 60 and 40 with a discount of 10 this shows 100 and then 10; the last row of
        // the totals is the invoice's stored total, not a subtraction made here.
        doc.totals.append({QStringLiteral("المجموع"), Money::fmt(linesSum)});
        doc.totals.append({QStringLiteral("الحسم"), Money::fmt(discount)});
    }
    doc.totals.append({QStringLiteral("المدفوع (") +
                           clinic.methodLabel(s(invoice->value(QStringLiteral("method")))) +
                           QLatin1Char(')'),
                       Money::fmt(paid)});
    // What remains is judged by the invoice's own total and paid columns; rows of cl_payments are
    // not read for this document.
    if (MoneyRule::owes(total, paid))
        doc.totals.append(
            {QStringLiteral("الباقي"), Money::fmt(MoneyRule::remaining(total, paid))});
    doc.totals.append({QStringLiteral("الإجمالي"), Money::fmt(total)});
    return doc;
}

} // namespace printing
