// Clinic repository: the checks and value shapes of the patient and service editors, shared
// by the dialogs and the command-line tool.
#include "clinic/core/repo/clinic.h"

#include "desk/core/util/text.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

// The editor's fields and their labels; only the free texts may hold line breaks.
struct PatientField {
    const char* key;
    const char* label;
    // Allows only '\n'. A tab or a carriage return inside the text is refused even here, so text
    // pasted with "\r\n" breaks is rejected.
    bool lines;
};
constexpr PatientField kPatientFields[] = {
    {"name", "الاسم", false},
    {"phone", "الهاتف", false},
    {"birth_date", "تاريخ الميلاد", false},
    {"gender", "الجنس", false},
    {"allergies", "التحسس", true},
    {"conditions", "الأمراض المزمنة", true},
    {"medications", "الأدوية الدائمة", true},
    {"address", "العنوان", true},
    {"notes", "الملاحظات", true},
};

// C0 and C1 control characters and DEL: invisible, and some (NUL) cut the text short in
// other programs. A pasted or imported value holding one is refused, never cleaned.
bool hasControl(const QString& text, bool lines) {
    // The test runs on UTF-16 units. Surrogates lie far above 0x9F, so characters outside the
    // basic plane pass.
    return std::any_of(text.cbegin(), text.cend(), [lines](QChar c) {
        const char16_t u = c.unicode();
        if (lines && u == u'\n') return false;
        return u < 0x20 || (u >= 0x7F && u <= 0x9F);
    });
}

// Used for typed ages and typed dates alike. The message in patientValues spells out 130 on its
// own, so change both together.
constexpr int kOldestAge = 130;

// Directional marks that come along when a number is copied out of Arabic text; invisible,
// they are dropped rather than refused.
bool isDirectionMark(char16_t u) {
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// A phone as people write it: digits (Latin, Arabic-Indic or Persian), blanks, +, dashes
// and parentheses, with at least one digit; none when it holds anything else. The digits
// are stored Latin and the rest as written.
std::optional<QString> phoneOf(const QString& typed) {
    QString out;
    bool digit = false;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (isDirectionMark(u)) continue;
        const bool isDigit = (u >= u'0' && u <= u'9') || (u >= 0x0660 && u <= 0x0669) ||
                             (u >= 0x06F0 && u <= 0x06F9);
        const bool isMark = u == u'+' || u == u'-' || u == u'(' || u == u')' ||
                            (u >= 0x2010 && u <= 0x2015) || u == 0x2212;
        if (!isDigit && !isMark && !c.isSpace()) return std::nullopt;
        digit = digit || isDigit;
        out += c;
    }
    if (!out.isEmpty() && !digit) return std::nullopt;
    return util::latinDigits(out.trimmed());
}

} // namespace

Row Clinic::patientValues(const Row& input, std::optional<QDate> today) {
    const auto text = [&input](const char* key) {
        return util::s(input.value(QLatin1String(key))).trimmed();
    };
    for (const PatientField& f : kPatientFields)
        if (hasControl(text(f.key), f.lines))
            throw ClinicError(QStringLiteral("في ") + QString::fromUtf8(f.label) +
                              QStringLiteral(" رموز تحكّم غير مقبولة."));
    const QString name = text("name");
    if (name.isEmpty()) throw ClinicError(QStringLiteral("اكتب اسم المريض."));

    const QDate now = today.value_or(QDate::currentDate());
    const QString tooOld = QStringLiteral("العمر أكبر من 130 سنة.");
    QString birth = util::latinDigits(text("birth_date"));
    birth.replace(QLatin1Char('/'), QLatin1Char('-'));
    static const QRegularExpression age(QStringLiteral("^\\d{1,3}$"));
    if (age.match(birth).hasMatch()) {
        if (birth.toInt() > kOldestAge) throw ClinicError(tooOld);
        birth = QString::number(now.year() - birth.toInt()) + QStringLiteral("-01-01");
    } else if (!birth.isEmpty()) {
        QDate date = QDate::fromString(birth, Qt::ISODate);
        if (!date.isValid()) date = QDateTime::fromString(birth, Qt::ISODate).date();
        if (!date.isValid())
            throw ClinicError(
                QStringLiteral("اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات."));
        if (date > now) throw ClinicError(QStringLiteral("تاريخ الميلاد في المستقبل."));
        if (date <= now.addYears(-(kOldestAge + 1))) throw ClinicError(tooOld);
    }

    const std::optional<QString> phone = phoneOf(text("phone"));
    if (!phone)
        throw ClinicError(
            QStringLiteral("اكتب الهاتف بالأرقام؛ يُقبل معها + والمسافات والشرطات والأقواس فقط."));

    const QString g = text("gender").left(1).toLower();
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("phone"), *phone},
        {QStringLiteral("birth_date"), birth},
        {QStringLiteral("gender"),
         g == QLatin1String("m") || g == QLatin1String("f") ? g : QString()},
        {QStringLiteral("allergies"), text("allergies")},
        {QStringLiteral("conditions"), text("conditions")},
        {QStringLiteral("medications"), text("medications")},
        {QStringLiteral("address"), text("address")},
        {QStringLiteral("notes"), text("notes")},
    };
}

QStringList Clinic::serviceKinds() {
    return {QStringLiteral("consultation"), QStringLiteral("followup"), QStringLiteral("procedure"),
            QStringLiteral("lab"), QStringLiteral("other")};
}

// An empty `id` inserts a service and returns its new id; otherwise that row is updated and the
// same id comes back.
QString Clinic::saveService(const Row& fields, const QString& id) {
    _require(Work::records);
    const QString name = util::s(fields.value(QStringLiteral("name"))).trimmed();
    if (name.isEmpty()) throw ClinicError(QStringLiteral("اكتب اسم الخدمة."));
    const QString minutes = util::s(fields.value(QStringLiteral("minutes"))).trimmed();
    QString kind = util::s(fields.value(QStringLiteral("kind")));
    if (kind.isEmpty()) kind = QStringLiteral("consultation");
    // These values are written on update too, so a caller that leaves out is_active makes the
    // service active again, and an empty kind becomes consultation. Empty minutes are stored as
    // null, which stays distinct from 0.
    Row values{
        {QStringLiteral("name"), name},
        {QStringLiteral("price"), util::n(fields.value(QStringLiteral("price")))},
        {QStringLiteral("minutes"), minutes.isEmpty() ? QVariant() : QVariant(util::i(minutes))},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("is_active"), fields.contains(QStringLiteral("is_active"))
                                          ? util::b(fields.value(QStringLiteral("is_active")))
                                          : true},
    };
    if (!id.isEmpty()) {
        db().update(QStringLiteral("cl_services"), id, values);
        return id;
    }
    // Order and code are set only at creation; an update leaves both as they are.
    values.insert(QStringLiteral("sort"), 0);
    if (fields.contains(QStringLiteral("code")))
        values.insert(QStringLiteral("code"), fields.value(QStringLiteral("code")));
    return db().insert(QStringLiteral("cl_services"), values);
}
