// Clinic repository: the checks and value shapes of the patient and service editors, shared
// by the dialogs and the command-line tool.
#include "clinic/core/repo/clinic.h"

#include "desk/core/util/text.h"

#include <QRegularExpression>

Row Clinic::patientValues(const Row& input, std::optional<QDate> today) {
    const auto text = [&input](const char* key) {
        return util::s(input.value(QLatin1String(key))).trimmed();
    };
    const QString name = text("name");
    if (name.isEmpty()) throw ClinicError(QStringLiteral("اكتب اسم المريض."));

    QString birth = util::latinDigits(text("birth_date"));
    birth.replace(QLatin1Char('/'), QLatin1Char('-'));
    static const QRegularExpression age(QStringLiteral("^\\d{1,3}$"));
    if (age.match(birth).hasMatch()) {
        birth = QString::number(today.value_or(QDate::currentDate()).year() - birth.toInt()) +
                QStringLiteral("-01-01");
    } else if (!birth.isEmpty()) {
        const bool date = QDate::fromString(birth, Qt::ISODate).isValid() ||
                          QDateTime::fromString(birth, Qt::ISODate).isValid();
        if (!date)
            throw ClinicError(
                QStringLiteral("اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات."));
    }

    const QString g = text("gender").left(1).toLower();
    return {
        {QStringLiteral("name"), name},
        {QStringLiteral("phone"), util::latinDigits(text("phone"))},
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

QString Clinic::saveService(const Row& fields, const QString& id) {
    _require(Work::records);
    const QString name = util::s(fields.value(QStringLiteral("name"))).trimmed();
    if (name.isEmpty()) throw ClinicError(QStringLiteral("اكتب اسم الخدمة."));
    const QString minutes = util::s(fields.value(QStringLiteral("minutes"))).trimmed();
    QString kind = util::s(fields.value(QStringLiteral("kind")));
    if (kind.isEmpty()) kind = QStringLiteral("consultation");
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
    values.insert(QStringLiteral("sort"), 0);
    if (fields.contains(QStringLiteral("code")))
        values.insert(QStringLiteral("code"), fields.value(QStringLiteral("code")));
    return db().insert(QStringLiteral("cl_services"), values);
}
