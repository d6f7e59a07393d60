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

const QStringList& kinds() {
    static const QStringList k{QStringLiteral("attendance"), QStringLiteral("sick_leave"),
                               QStringLiteral("report")};
    return k;
}

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("attendance")) return QStringLiteral("إفادة مراجعة طبية");
    if (kind == QLatin1String("sick_leave")) return QStringLiteral("تقرير إجازة مرضية");
    return QStringLiteral("تقرير طبي");
}

QString ymd(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dmy(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString longDay(const QDate& d) {
    static const char16_t* const days[] = {u"الاثنين", u"الثلاثاء", u"الأربعاء", u"الخميس",
                                           u"الجمعة",  u"السبت",    u"الأحد"};
    static const char16_t* const months[] = {u"يناير",  u"فبراير", u"مارس",   u"أبريل",
                                             u"مايو",   u"يونيو",  u"يوليو",  u"أغسطس",
                                             u"سبتمبر", u"أكتوبر", u"نوفمبر", u"ديسمبر"};
    return QString::fromUtf16(days[d.dayOfWeek() - 1]) + QLatin1Char(' ') +
           QString::number(d.day()) + QLatin1Char(' ') + QString::fromUtf16(months[d.month() - 1]) +
           QLatin1Char(' ') + QString::number(d.year());
}

std::optional<QString> clock(const QString& typed) {
    const QStringList parts = typed.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || m < 0) return std::nullopt;
    const int twelve = h % 12 == 0 ? 12 : h % 12;
    return QString::number(twelve) + QLatin1Char(':') +
           QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + QLatin1Char(' ') +
           (h >= 12 ? QStringLiteral("مساءً") : QStringLiteral("صباحاً"));
}

QString restDays(int n) {
    if (n == 1) return QStringLiteral("يوم واحد");
    if (n == 2) return QStringLiteral("يومين");
    if (n > 10) return QString::number(n) + QStringLiteral(" يوماً");
    return QString::number(n) + QStringLiteral(" أيام");
}

QString reportDraft(Clinic& clinic, const QString& visitId) {
    if (visitId.isEmpty()) return {};
    LocalDb& db = clinic.db();
    const auto visit = db.find(QStringLiteral("cl_visits"), visitId);
    if (!visit) return {};
    QStringList lines;
    if (const QString d = text(*visit, "diagnosis").trimmed(); !d.isEmpty())
        lines << QStringLiteral("التشخيص: ") + d;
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
    if (parts.size() != 2 || parts[1].size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
    return h * 60 + m;
}
} // namespace

std::optional<QString> reportProblem(const ReportForm& form) {
    if (!util::parseDate(form.seenOn.trimmed())) return QStringLiteral("اكتب تاريخ المراجعة.");
    if (form.kind == QLatin1String("sick_leave") &&
        (restCount(form) < 1 || !util::parseDate(form.restFrom.trimmed())))
        return QStringLiteral("اكتب عدد أيام الراحة وتاريخ بدايتها.");
    if (form.kind == QLatin1String("sick_leave") && restCount(form) > kMaxRestDays)
        return QStringLiteral("أيام الراحة من 1 إلى ") + QString::number(kMaxRestDays) +
               QStringLiteral(" يوماً.");
    if (form.kind == QLatin1String("attendance")) {
        const bool hasFrom = !form.fromTime.trimmed().isEmpty();
        const bool hasTo = !form.toTime.trimmed().isEmpty();
        const auto from = minutesOf(form.fromTime);
        const auto to = minutesOf(form.toTime);
        if ((hasFrom && !from) || (hasTo && !to))
            return QStringLiteral("اكتب الوقت بالشكل 9:30، من 0:00 إلى 23:59.");
        if (from && to && *to <= *from) return QStringLiteral("وقت الانصراف بعد وقت الحضور.");
    }
    return std::nullopt;
}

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
    clinic._require(Clinic::Work::clinical);
    clinic._checkLinks(util::s(fields.value(QStringLiteral("patient_id"))),
                       util::s(fields.value(QStringLiteral("visit_id"))), {});
    LocalDb& db = clinic.db();
    return db.tx([&](LocalDb::Tx& tx) {
        Row row = fields;
        row.insert(
            QStringLiteral("number"),
            util::i(db.scalar(QStringLiteral("SELECT MAX(number) m FROM cl_medical_reports"))) + 1);
        row.insert(QStringLiteral("issued_on"), ymd(QDate::currentDate()));
        const auto& user = clinic.desk().user();
        const QJsonValue id = user ? user->value(QStringLiteral("id")) : QJsonValue();
        row.insert(QStringLiteral("doctor_id"),
                   id.isUndefined() || id.isNull() ? QVariant() : id.toVariant());
        return db.insert(QStringLiteral("cl_medical_reports"), row, &tx);
    });
}

QStringList letter(const Row& report, const Row& patient, std::optional<QDate> today) {
    const QDate now = today.value_or(QDate::currentDate());
    const bool f = text(patient, "gender").startsWith(QLatin1Char('f'));
    const QString kind = text(report, "kind");
    const QDate seen = util::parseDate(report.value(QStringLiteral("seen_on"))).value_or(now);
    const auto age = Clinic::age(patient.value(QStringLiteral("birth_date")), now);

    QString time;
    if (kind == QLatin1String("attendance") && !text(report, "from_time").isEmpty()) {
        // A time not of the form H:MM is shown as typed.
        const QString from = text(report, "from_time");
        time = QStringLiteral(" من الساعة ") + clock(from).value_or(from.trimmed());
        if (const QString to = text(report, "to_time"); !to.isEmpty())
            time += QStringLiteral(" حتى الساعة ") + clock(to).value_or(to.trimmed());
    }
    QString first = QStringLiteral("نفيد بأنّ ") +
                    (f ? QStringLiteral("المريضة") : QStringLiteral("المريض")) + QLatin1Char(' ') +
                    text(patient, "name");
    if (age) first += QStringLiteral("، العمر ") + QString::number(*age) + QStringLiteral(" سنة،");
    first += QLatin1Char(' ') + (f ? QStringLiteral("راجعت") : QStringLiteral("راجع")) +
             QStringLiteral(" عيادتنا يوم ") + longDay(seen) + time +
             (kind == QLatin1String("attendance") ? QStringLiteral(" لتلقّي العلاج.")
                                                  : QStringLiteral("."));
    QStringList out{first};

    if (const QString body = text(report, "body").trimmed(); !body.isEmpty()) out << body;

    const qint64 days = util::i(report.value(QStringLiteral("rest_days")));
    const auto restFrom = util::parseDate(report.value(QStringLiteral("rest_from")));
    if (kind == QLatin1String("sick_leave") && days >= 1 && restFrom) {
        QString rest =
            QStringLiteral("وبناءً على ") +
            (f ? QStringLiteral("حالتها") : QStringLiteral("حالته")) + QStringLiteral(" الصحية ") +
            (f ? QStringLiteral("تحتاج") : QStringLiteral("يحتاج")) +
            QStringLiteral(" إلى راحة مدتها ") + restDays(int(days)) + QStringLiteral("، ");
        if (days == 1)
            rest += QStringLiteral("بتاريخ ") + dmy(*restFrom) + QLatin1Char('.');
        else
            rest += QStringLiteral("من ") + dmy(*restFrom) + QStringLiteral(" حتى ") +
                    dmy(restFrom->addDays(days - 1)) + QLatin1Char('.');
        out << rest;
    }
    out << QStringLiteral("أُعطي هذا التقرير بناءً على طلب ") +
               (f ? QStringLiteral("المريضة") : QStringLiteral("المريض")) +
               QStringLiteral(" لتقديمه إلى الجهة المعنية، دون أي مسؤولية على العيادة تجاه الغير.");
    return out;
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
    const auto issued = util::parseDate(report->value(QStringLiteral("issued_on")));
    doc.date = issued ? QDateTime(*issued, QTime(12, 0)) : QDateTime::currentDateTime();
    const QString to = text(*report, "addressed_to").trimmed();
    doc.info = to.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : to;
    QString doctor = clinic.desk().memberName(report->value(QStringLiteral("doctor_id")));
    if (doctor.isEmpty()) doctor = clinic.desk().userName();
    doc.note = QStringLiteral("الطبيب: ") + doctor + QStringLiteral("\nالتوقيع والختم:");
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

QCoro::Task<QString> pageUrl(Clinic& clinic, QString reportId) {
    constexpr int kLinkTimeoutMs = 10'000;
    Desk& desk = clinic.desk();
    try {
        co_await desk.syncNow();
    } catch (const std::exception&) {
        co_return QString(); // offline or refused
    }
    Api* api = desk.api();
    if (!api || desk.syncState() != SyncState::idle) co_return QString();
    try {
        const QString path = QStringLiteral("web-link");
        QJsonObject request;
        request.insert(QStringLiteral("path"), QStringLiteral("/clinic-report/") + reportId);
        const int timeout = kLinkTimeoutMs;
        const QJsonObject answer = co_await api->post(path, request, timeout);
        co_return answer.value(QStringLiteral("url")).toString();
    } catch (const std::exception&) {
        co_return QString(); // the web page is a best effort
    }
}

} // namespace ReportWork
