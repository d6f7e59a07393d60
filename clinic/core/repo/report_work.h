// Medical reports: the draft body from a visit, saving a numbered report, and the Arabic
// letter (its paragraphs and the texts of its dates, times and rest days) that is printed
// when the account's web page of the report cannot be used.
#pragma once

#include "clinic/letter/report_letter.h"
#include "desk/core/print/print_doc.h"
#include "desk/core/util/values.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoroTask>

class Clinic;

namespace ReportWork {

// "attendance", "sick_leave", "report", in the order the dialog offers them.
[[nodiscard]] const QStringList& kinds();
// The draft body of a report about `visitId`: the diagnosis, the treatments (the visit's
// invoice line names) and the plan; "" without a visit or for a visit that is not found.
[[nodiscard]] QString reportDraft(Clinic& clinic, const QString& visitId);
// A report as written in the report dialog or on the command line, every text as typed.
struct ReportForm {
    QString patientId;
    QString visitId;  // "" for none
    QString kind;     // one of kinds()
    QString seenOn;   // yyyy-MM-dd
    QString fromTime; // attendance only
    QString toTime;   // attendance only
    QString restDays; // sick leave only; Eastern Arabic digits are read too
    QString restFrom; // sick leave only, yyyy-MM-dd
    QString addressedTo;
    QString body;
};
// The longest sick leave one report grants: a year.
inline constexpr int kMaxRestDays = 365;
// Why the form cannot be saved, in the words shown to the user: "اكتب تاريخ المراجعة." for an
// unreadable seen date; for a sick leave with fewer than one rest day or an unreadable first
// rest day "اكتب عدد أيام الراحة وتاريخ بدايتها.", and more than kMaxRestDays refused; for an
// attendance, times that are not H:MM of one day, or a leaving time not after the arrival;
// none when it can be saved.
[[nodiscard]] std::optional<QString> reportProblem(const ReportForm& form);
// The fields saveReport stores for a form: the times only for an attendance, the rest days
// and their start only for a sick leave, blank texts as null, the others trimmed.
[[nodiscard]] Row reportFields(const ReportForm& form);

// Inserts a report with the next number, today's issue date and the signed-in member as
// its doctor; returns its id.
QString saveReport(Clinic& clinic, const Row& fields);

// The local letter of report `reportId` as a printed document (A4): the kind as title, the
// number, the issue date, the addressee ("إلى من يهمه الأمر" when none), the doctor's name and
// the signature line, and the letter's paragraphs; none when the report or its patient is
// missing.
[[nodiscard]] std::optional<PrintDoc> letterDoc(Clinic& clinic, const QString& reportId);

// The address of the report's printable page on the account's site: the workstation first
// synchronises (so the server holds the report), then asks for a signed link. Empty when
// offline, not linked, refused or the synchronisation did not end idle: the local letter
// serves then.
[[nodiscard]] QCoro::Task<QString> pageUrl(Clinic& clinic, QString reportId);

} // namespace ReportWork
