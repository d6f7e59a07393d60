// Medical report rules: numbering, the draft, and the wording of the local letter.
#include "clinic/core/repo/report_work.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/api/api.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/text.h"

namespace ReportWork {

namespace {
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}
} // namespace

// The list is built on the first call and lives as long as the program, so the returned reference
// stays valid. The same words are compared literally in reportProblem and reportFields, so a
// renamed kind has to change there too.
const QStringList& kinds() {
    static const QStringList k{QStringLiteral("attendance"), QStringLiteral("sick_leave"),
                               QStringLiteral("report")};
    return k;
}

// Each part adds a line only when it has text after trimming, so a visit with no diagnosis,
// treatment or plan gives an empty draft rather than bare labels.
QString reportDraft(Clinic& clinic, const QString& visitId) {
    if (visitId.isEmpty()) return {};
    LocalDb& db = clinic.db();
    const auto visit = db.find(QStringLiteral("cl_visits"), visitId);
    if (!visit) return {};
    QStringList lines;
    if (const QString d = text(*visit, "diagnosis").trimmed(); !d.isEmpty())
        lines << QStringLiteral("التشخيص: ") + d;
    // Names are compared after trimming and kept in the order the query returns them, so the same
    // treatment on two invoice lines is written once. Lines of a deleted invoice are left out by
    // the join's condition.
    QStringList done;
    for (const Row& r :
         db.q(QStringLiteral("SELECT l.name FROM cl_invoice_lines l JOIN cl_invoices iv ON iv.id = "
                             "l.invoice_id WHERE iv.visit_id = ? AND iv.deleted_at IS NULL"),
              {visitId})) {
        const QString name = text(r, "name").trimmed();
        if (!name.isEmpty() && !done.contains(name)) done << name;
    }
    if (!done.isEmpty()) lines << QStringLiteral("العلاج: ") + done.join(QStringLiteral("، "));
    if (const QString p = text(*visit, "plan").trimmed(); !p.isEmpty())
        lines << QStringLiteral("توصيات واقتراحات: ") + p;
    return lines.join(QLatin1Char('\n'));
}

namespace {
// The typed rest days as a whole number, 0 when they are not one.
int restCount(const ReportForm& form) {
    // Blank text, "3.5" or words leave `ok` false and count as 0, which reportProblem refuses for
    // a sick leave; "٣" is read as 3.
    bool ok = false;
    const int n = util::latinDigits(form.restDays.trimmed()).toInt(&ok);
    return ok ? n : 0;
}

QVariant orNull(const QString& typed) {
    const QString t = typed.trimmed();
    return t.isEmpty() ? QVariant() : QVariant(t);
}
} // namespace

namespace {
// Minutes after midnight of a typed "H:MM" (0:00 to 23:59); none for anything else.
std::optional<int> minutesOf(const QString& typed) {
    const QStringList parts = util::latinDigits(typed.trimmed()).split(QLatin1Char(':'));
    // The minutes need exactly two characters: "9:30" passes, while "9:5" and "9:30:00" give none.
    if (parts.size() != 2 || parts[1].size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    // "9:30" becomes 9 * 60 + 30 = 570, so two times of a day compare as plain numbers.
    return h * 60 + m;
}
} // namespace

// Only the first problem found is returned, the seen date being checked before the rules of the
// kind.
std::optional<QString> reportProblem(const ReportForm& form) {
    if (!util::parseDate(form.seenOn.trimmed())) return QStringLiteral("اكتب تاريخ المراجعة.");
    if (form.kind == QLatin1String("sick_leave") &&
        (restCount(form) < 1 || !util::parseDate(form.restFrom.trimmed())))
        return QStringLiteral("اكتب عدد أيام الراحة وتاريخ بدايتها.");
    // A count below 1 has already returned above, so only one that is too long gets here: 365
    // passes, 366 is refused.
    if (form.kind == QLatin1String("sick_leave") && restCount(form) > kMaxRestDays)
        return QStringLiteral("أيام الراحة من 1 إلى ") + QString::number(kMaxRestDays) +
               QStringLiteral(" يوماً.");
    if (form.kind == QLatin1String("attendance")) {
        // minutesOf gives none for a blank time and for an unreadable one alike. These flags tell
        // them apart: a blank time is allowed, an unreadable one is refused.
        const bool hasFrom = !form.fromTime.trimmed().isEmpty();
        const bool hasTo = !form.toTime.trimmed().isEmpty();
        const auto from = minutesOf(form.fromTime);
        const auto to = minutesOf(form.toTime);
        if ((hasFrom && !from) || (hasTo && !to))
            return QStringLiteral("اكتب الوقت بالشكل 9:30، من 0:00 إلى 23:59.");
        // Compared only when both times are given. Equal times are refused, and so is a stay past
        // midnight: 23:30 to 0:15 is 1410 against 15.
        if (from && to && *to <= *from) return QStringLiteral("وقت الانصراف بعد وقت الحضور.");
    }
    return std::nullopt;
}

// Nothing is validated here: an unreadable rest count would be stored as 0, so reportProblem has
// to pass first. Times or rest days typed for another kind are dropped. The keys are column names,
// since saveReport inserts the row under them.
Row reportFields(const ReportForm& form) {
    const bool attendance = form.kind == QLatin1String("attendance");
    const bool leave = form.kind == QLatin1String("sick_leave");
    return {{QStringLiteral("patient_id"), form.patientId},
            {QStringLiteral("visit_id"), form.visitId.isEmpty() ? QVariant() : form.visitId},
            {QStringLiteral("kind"), form.kind},
            {QStringLiteral("seen_on"), form.seenOn.trimmed()},
            {QStringLiteral("from_time"), attendance ? orNull(form.fromTime) : QVariant()},
            {QStringLiteral("to_time"), attendance ? orNull(form.toTime) : QVariant()},
            {QStringLiteral("rest_days"), leave ? QVariant(restCount(form)) : QVariant()},
            {QStringLiteral("rest_from"), leave ? QVariant(form.restFrom.trimmed()) : QVariant()},
            {QStringLiteral("addressed_to"), orNull(form.addressedTo)},
            {QStringLiteral("body"), orNull(form.body)}};
}

QString saveReport(Clinic& clinic, const Row& fields) {
    // Both checks come before the transaction opens, so when one throws no report has been
    // inserted.
    clinic._require(Clinic::Work::clinical);
    clinic._checkLinks(util::s(fields.value(QStringLiteral("patient_id"))),
                       util::s(fields.value(QStringLiteral("visit_id"))), {});
    LocalDb& db = clinic.db();
    return db.tx([&](LocalDb::Tx& tx) {
        Row row = fields;
        // The highest number is read in the same transaction that inserts the row. No row is
        // filtered out of the maximum: with 41 as the highest, the new report gets 42.
        row.insert(
            QStringLiteral("number"),
            util::i(db.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_medical_reports"))) + 1);
        row.insert(QStringLiteral("issued_on"), ymd(QDate::currentDate()));
        const auto& user = clinic.desk().user();
        // A missing user gives a null value and a user without an id an undefined one; both are
        // stored as a null doctor.
        const QJsonValue id = user ? user->value(QStringLiteral("id")) : QJsonValue();
        row.insert(QStringLiteral("doctor_id"),
                   id.isUndefined() || id.isNull() ? QVariant() : id.toVariant());
        return db.insert(QStringLiteral("cl_medical_reports"), row, &tx);
    });
}

std::optional<PrintDoc> letterDoc(Clinic& clinic, const QString& reportId) {
    LocalDb& db = clinic.db();
    const auto report = db.find(QStringLiteral("cl_medical_reports"), reportId);
    if (!report) return std::nullopt;
    const auto patient = db.find(QStringLiteral("cl_patients"), text(*report, "patient_id"));
    if (!patient) return std::nullopt;

    PrintDoc doc;
    doc.title = kindLabel(text(*report, "kind"));
    doc.number = QString::number(util::i(report->value(QStringLiteral("number"))));
    doc.subject = text(*patient, "name");
    const auto issued = util::parseDate(report->value(QStringLiteral("issued_on")));
    // The issue date has no time of its own, and noon keeps it on the same day if a few hours are
    // added or taken away. An unreadable date falls back to the present moment.
    doc.date = issued ? QDateTime(*issued, QTime(12, 0)) : QDateTime::currentDateTime();
    const QString to = text(*report, "addressed_to").trimmed();
    doc.info = to.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : to;
    QString doctor = clinic.desk().memberName(report->value(QStringLiteral("doctor_id")));
    // When no name is found for the stored doctor, the letter carries the name of the user signed
    // in now, who may not be the one who issued it.
    if (doctor.isEmpty()) doctor = clinic.desk().userName();
    doc.note = QStringLiteral("الطبيب: ") + doctor + QStringLiteral("\nالتوقيع والختم:");
    // The body is recognised among the letter's paragraphs by exact text, so this trimming has to
    // agree with what letter() returns. Otherwise the body would go in as one paragraph with its
    // line breaks inside.
    const QString body = text(*report, "body").trimmed();
    for (const QString& paragraph : letter(*report, *patient)) {
        // The body keeps its own lines as the paragraphs of one section.
        if (!body.isEmpty() && paragraph == body)
            doc.sections.append({QString(), body.split(QLatin1Char('\n'))});
        else
            doc.sections.append({QString(), QStringList{paragraph}});
    }
    return doc;
}

// `reportId` is taken by value because the coroutine still needs it after suspending, when the
// caller's string may be gone. `clinic` is a reference and must outlive the task.
QCoro::Task<QString> pageUrl(Clinic& clinic, QString reportId) {
    constexpr int kLinkTimeoutMs = 10'000;
    Desk& desk = clinic.desk();
    try {
        co_await desk.syncNow();
    } catch (const std::exception&) {
        co_return QString(); // offline or refused
    }
    Api* api = desk.api();
    // A synchronisation can return without throwing and still not be idle, so the state is checked
    // as well before a link is requested.
    if (!api || desk.syncState() != SyncState::idle) co_return QString();
    try {
        const QString path = QStringLiteral("web-link");
        QJsonObject request;
        request.insert(QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId);
        const int timeout = kLinkTimeoutMs;
        const QJsonObject answer = co_await api->post(path, request, timeout);
        // An answer without a text "url" gives an empty string, which callers treat like any other
        // failure.
        co_return answer.value(QStringLiteral("url")).toString();
    } catch (const std::exception&) {
        co_return QString(); // the web page is a best effort
    }
}

} // namespace ReportWork
