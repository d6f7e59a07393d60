// Clinic repository: construction, working-day settings, payment method labels, vitals
// and age.
#include "clinic/core/repo/clinic.h"

#include "clinic/core/repo/drug_suggest.h"
#include "clinic/core/repo/patient_search.h"
#include "clinic/core/repo/search_fill.h"
#include "desk/core/desk/desk.h"

#include <QJsonDocument>
#include <QRegularExpression>

Clinic::Clinic(Desk& desk) : m_desk(desk) {
    // Both results are stored before they are tested, so a false from the first install does not
    // short-circuit the second.
    const bool patients = PatientSearch::install(desk.db());
    const bool drugs = DrugSuggest::install(desk.db());
    // A large database (after a first synchronisation) is indexed a chunk at a time while
    // the event loop runs; searches answer without the index until it is complete.
    if (!patients || !drugs) SearchFill::start(desk.db());
}

LocalDb& Clinic::db() const {
    return m_desk.db();
}

bool Clinic::has(const QString& code) const {
    return m_desk.modules().contains(code);
}

QJsonObject Clinic::_settings() const {
    return m_desk.workspace().value(QStringLiteral("settings")).toObject();
}

// Gives an invalid QVariant when nobody is signed in or the user has no id, so callers must expect
// an empty value.
QVariant Clinic::_userId() const {
    const auto& user = m_desk.user();
    if (!user) return {};
    const QJsonValue id = user->value(QStringLiteral("id"));
    return id.isUndefined() || id.isNull() ? QVariant() : id.toVariant();
}

int Clinic::slotMinutes() const {
    const QJsonValue settings = m_desk.workspace().value(QStringLiteral("settings"));
    if (!settings.isObject()) return 15;
    const qint64 m = util::i(settings.toObject().value(QStringLiteral("slot_minutes")).toVariant());
    // A missing, zero or negative setting falls below 5 and gives 15 as well, so a caller can
    // divide the day by the result; 5 itself is kept.
    return m < 5 ? 15 : static_cast<int>(m);
}

namespace {
// The pattern is anchored only at the start, so seconds may follow: "08:30:00" gives 8 * 60 + 30 =
// 510.
std::optional<int> minutesOf(const QJsonValue& v) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})"));
    const auto m = re.match(util::s(v.toVariant()));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt() * 60 + m.captured(2).toInt();
}
} // namespace

QPair<int, int> Clinic::hours() const {
    const QJsonObject settings = _settings();
    // The two ends default separately, to 600 (10:00) and 1080 (18:00), when a setting is absent
    // or does not read as a time.
    const int start = minutesOf(settings.value(QStringLiteral("day_starts"))).value_or(600);
    int end = minutesOf(settings.value(QStringLiteral("day_ends"))).value_or(1080);
    // Guarantees that the end comes after the start. With a start of 20:00 and no end set, 1080 <=
    // 1200, so the end becomes 1680, which is past midnight (1440); users of the range must accept
    // that.
    if (end <= start) end = start + 480;
    return {start, end};
}

QList<QPair<QString, QString>> Clinic::methods() const {
    return m_desk.paymentMethods();
}

// The workspace's own labels win over the fixed ones below, and a code known to neither is
// returned as it stands, so a payment still shows something.
QString Clinic::methodLabel(const QString& code) const {
    for (const auto& [c, label] : methods())
        if (c == code) return label;
    if (code == QLatin1String("cash")) return QStringLiteral("نقداً");
    if (code == QLatin1String("sham_cash")) return QStringLiteral("شام كاش");
    if (code == QLatin1String("card")) return QStringLiteral("بطاقة");
    if (code == QLatin1String("bank")) return QStringLiteral("تحويل بنكي");
    return code;
}

// Accepts a variant map, a JSON object or JSON text. Empty text, a parse error or a top level that
// is not an object all give an empty object, so callers need no error path.
QJsonObject Clinic::vitals(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
    if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
    const QString text = util::s(value);
    if (text.isEmpty()) return {};
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

QString Clinic::vitalsLine(const QVariant& value) {
    const QJsonObject v = vitals(value);
    const auto get = [&v](const char* key) {
        return util::s(v.value(QLatin1String(key)).toVariant()).trimmed();
    };
    QStringList parts;
    const QString sys = get("bp_sys"), dia = get("bp_dia");
    // Pressure is printed only when both numbers are present; a lone systolic value is left out.
    if (!sys.isEmpty() && !dia.isEmpty())
        parts << QStringLiteral("الضغط ") + sys + QLatin1Char('/') + dia;
    // The order of this table is the order on the line. With 120, 80 and a pulse of 72 the result
    // is "الضغط 120/80 · النبض 72".
    const std::pair<const char*, QString> rest[] = {
        {"pulse", QStringLiteral("النبض")}, {"temp", QStringLiteral("الحرارة")},
        {"spo2", QStringLiteral("SpO₂")},   {"weight", QStringLiteral("الوزن")},
        {"sugar", QStringLiteral("السكر")},
    };
    for (const auto& [key, label] : rest) {
        const QString value = get(key);
        if (!value.isEmpty()) parts << label + QLatin1Char(' ') + value;
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<int> Clinic::age(const QVariant& birthDate, std::optional<QDate> today) {
    return util::ageOn(birthDate, today.value_or(QDate::currentDate()));
}

QString Clinic::_utc(const QDateTime& t) {
    // Rebuilds the same instant in UTC from its milliseconds, whatever time zone `t` carries:
    // 12:00 at +03:00 becomes 09:00.
    const QDateTime ms = QDateTime::fromMSecsSinceEpoch(t.toMSecsSinceEpoch(), Qt::UTC);
    return util::toUtcText(ms);
}
