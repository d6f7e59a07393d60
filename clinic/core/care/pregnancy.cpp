// Pregnancy rules and writes.
#include "clinic/core/care/pregnancy.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/util/text.h"

namespace Pregnancy {

namespace {

// Turns the register form into a stored row, derives the age and display lines from such rows, and
// guards the writes to one table. values() builds the row that save() inserts or updates, end()
// closes it, and current() with active() decide whether a new one may start. The age is not
// stored: age() works it out from the expected date for a given day. Dates are written as
// yyyy-MM-dd text, and rows with deleted_at set count as absent.
const QString kTable = QStringLiteral("cl_pregnancies");

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

QString ymd(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

std::optional<Age> age(const QVariant& edd, const QDate& today) {
    const auto due = util::parseDate(edd);
    if (!due) return std::nullopt;
    const qint64 d = today.daysTo(*due);
    // Counts back from the due date: 137 days to go gives 280 - 137 = 143 days, so 20 weeks and 3
    // days in trimester 2. A past due date makes d negative and the age runs beyond 40 weeks.
    const qint64 days = kTermDays - d;
    Age a;
    a.weeks = int(days / 7);
    // A C++ remainder takes the sign of its dividend, so adding 7 and reducing again keeps this
    // within 0 to 6 when the due date is more than 280 days away.
    a.days = int(((days % 7) + 7) % 7);
    a.trimester = a.weeks <= 13 ? 1 : a.weeks <= 27 ? 2 : 3;
    return a;
}

QString ageText(const Age& a) {
    return QString::number(a.weeks) + QStringLiteral(" أسبوع و ") + QString::number(a.days) +
           QStringLiteral(" يوم");
}

std::optional<QDate> typedDate(const QString& typed) {
    const QString t =
        util::latinDigits(typed.trimmed()).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

std::variant<Row, QString> values(const Form& form) {
    const auto lmp = typedDate(form.lmp);
    auto edd = typedDate(form.edd);
    if (!lmp && !edd) return QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع.");
    // A readable typed date wins over the computed one; a last period of 2025-01-01 alone gives
    // 2025-10-08.
    if (!edd) edd = lmp->addDays(kTermDays);
    const auto count = [](const QString& typed) {
        return util::i(util::latinDigits(typed.trimmed()));
    };
    const bool manual = !lmp || !form.edd.trimmed().isEmpty();
    // A last period that does not read is stored as null, so an edit also clears the earlier
    // value.
    return Row{{"lmp", lmp ? QVariant(ymd(*lmp)) : QVariant()},
               {"edd", ymd(*edd)},
               {"edd_by", manual ? QStringLiteral("manual") : QStringLiteral("lmp")},
               {"gravida", count(form.gravida)},
               {"para", count(form.para)},
               {"abortions", count(form.abortions)},
               {"living", count(form.living)},
               {"rh", form.rh.trimmed()},
               {"risks", form.risks.trimmed()},
               {"status", QStringLiteral("active")}};
}

QString save(Clinic& clinic, const QString& patientId, const Row& values, const QString& id) {
    clinic._require(Clinic::Work::clinical);
    LocalDb& db = clinic.db();
    if (!id.isEmpty()) {
        const auto row = db.find(kTable, id);
        if (!row || !text(*row, "deleted_at").isEmpty())
            throw ClinicError(QStringLiteral("سجل الحمل هذا لم يعد موجوداً."));
        db.update(kTable, id, values);
        return id;
    }
    clinic._checkPatient(patientId);
    // current() sorts active rows first, so looking at this one row is enough to find a running
    // pregnancy.
    if (const auto now = current(clinic, patientId); now && active(*now))
        throw ClinicError(QStringLiteral("للمريضة حمل جارٍ. أنهِه قبل تسجيل حمل جديد."));
    Row row = values;
    row.insert(QStringLiteral("patient_id"), patientId);
    return db.insert(kTable, row);
}

void end(Clinic& clinic, const QString& id, const QString& outcome, const QDate& today) {
    clinic._require(Clinic::Work::clinical);
    const auto row = clinic.db().find(kTable, id);
    if (!row || !text(*row, "deleted_at").isEmpty())
        throw ClinicError(QStringLiteral("سجل الحمل هذا لم يعد موجوداً."));
    clinic.db().update(kTable, id,
                       {{"status", QStringLiteral("ended")},
                        {"ended_on", ymd(today)},
                        {"outcome", outcome.trimmed()}});
}

std::optional<Row> current(const Clinic& clinic, const QString& patientId) {
    // The CASE puts an active row ahead of a newer ended one; created_at decides only within each
    // group.
    return clinic.db().one(
        QStringLiteral("SELECT * FROM cl_pregnancies WHERE patient_id = ? AND deleted_at IS NULL "
                       "ORDER BY CASE WHEN status = 'active' THEN 0 ELSE 1 END, created_at DESC "
                       "LIMIT 1"),
        {patientId});
}

bool active(const Row& pregnancy) {
    return text(pregnancy, "status") != QLatin1String("ended");
}

QString formula(const Row& p) {
    const auto n = [&p](const char* key) {
        return QString::number(util::i(p.value(QLatin1String(key))));
    };
    QString f = QStringLiteral("G") + n("gravida") + QStringLiteral(" P") + n("para") +
                QStringLiteral(" A") + n("abortions") + QStringLiteral(" L") + n("living");
    if (const QString rh = text(p, "rh"); !rh.isEmpty()) f += QStringLiteral(" · Rh ") + rh;
    return f;
}

QString endedLine(const Row& p) {
    const auto on = util::parseDate(p.value(QStringLiteral("ended_on")));
    // An end date that does not read shows as a dash, and a blank outcome leaves out its part.
    QString line = QStringLiteral("آخر حمل انتهى ") +
                   (on ? on->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—"));
    if (const QString outcome = text(p, "outcome").trimmed(); !outcome.isEmpty())
        line += QStringLiteral(" — ") + outcome;
    return line + QLatin1Char('.');
}

} // namespace Pregnancy
