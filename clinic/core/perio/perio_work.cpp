// Periodontal chart rules and writes.
#include "clinic/core/perio/perio_work.h"

#include "clinic/core/repo/clinic.h"
#include "desk/core/desk/desk.h"

#include <QJsonDocument>

namespace PerioWork {

namespace {

// Keeps a patient's periodontal charts in cl_perio_charts and prepares their figures for the
// screen and the printout. newPerio starts a chart from the marks of the latest one, setFigures
// stores the measurements with their summary, and loadPerio returns a chart together with the
// summary of the one before it, which cards shows for comparison. The teeth and summary columns
// hold JSON text, written by jsonText and read back by json. The functions that change an existing
// chart first go through liveChart, which checks the permission and that the chart is still there.
const QString kTable = QStringLiteral("cl_perio_charts");

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// A mark counts when stored as true or as the number 1; anything else, such as the text "1", 0 or
// a missing key, does not.
bool marked(const QJsonValue& v) {
    return v == QJsonValue(true) || (v.isDouble() && v.toDouble() == 1);
}

QString jsonText(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The chart `id` when it exists and is not deleted, for a doctor; else ClinicError.
Row liveChart(Clinic& clinic, const QString& id) {
    // The setters below call this for its checks and ignore the row, so a chart deleted in the
    // meantime gives a message instead of being written to.
    clinic._require(Clinic::Work::clinical);
    const auto chart = clinic.db().find(kTable, id);
    if (!chart || !text(*chart, "deleted_at").isEmpty())
        throw ClinicError(QStringLiteral("فحص اللثة هذا لم يعد موجوداً."));
    return *chart;
}

// One summary card: the key in the summary, its label and its unit. The count flag decides how a
// missing figure is shown: "0" for a number of sites, a dash for a mean or a percentage.
struct CardDef {
    const char* key;
    const char* label;
    const char* unit;
    bool count;
};
// The order here is the order of the cards. The texts are UTF-8, so they have to be read with
// fromUtf8; fromLatin1 is enough for the keys alone.
const CardDef kCards[] = {
    {"pd", "متوسط عمق الجيب", " ملم", false}, {"cal", "متوسط مستوى الارتباط", " ملم", false},
    {"bop", "النزف عند السبر", "%", false},   {"plaque", "البلاك", "%", false},
    {"pd4", "مواقع 4–5 ملم", "", true},       {"pd6", "مواقع 6 ملم فأكثر", "", true},
};

QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

// setKind falls back to the first entry, so "initial" has to stay in front.
const QStringList& kinds() {
    static const QStringList k{QStringLiteral("initial"), QStringLiteral("reevaluation")};
    return k;
}

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("initial")) return QStringLiteral("فحص أولي");
    if (kind == QLatin1String("reevaluation")) return QStringLiteral("إعادة تقييم");
    return {};
}

// Accepts a JSON column as a map, as an object or as text. Empty text, text that does not parse
// and JSON that is not an object, such as "[1]", all give an empty object, so callers need no
// error path.
QJsonObject json(const QVariant& value) {
    if (value.typeId() == QMetaType::QVariantMap) return QJsonObject::fromVariantMap(value.toMap());
    if (value.typeId() == QMetaType::QJsonObject) return value.toJsonObject();
    const QString t = util::s(value);
    if (t.isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(t.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

// Reduces each tooth to its "x" and "i" marks, so the measurements of the old chart do not pass
// into the new one. A tooth with x true and some depths becomes {"x":1,"i":0}; a tooth with
// neither mark is left out.
QJsonObject carriedMarks(const QJsonObject& teeth) {
    QJsonObject out;
    for (auto it = teeth.begin(); it != teeth.end(); ++it) {
        const QJsonObject tooth = it.value().toObject();
        const bool x = marked(tooth.value(QStringLiteral("x")));
        const bool i = marked(tooth.value(QStringLiteral("i")));
        if (x || i) out.insert(it.key(), QJsonObject{{"x", x ? 1 : 0}, {"i", i ? 1 : 0}});
    }
    return out;
}

Rows charts(const Clinic& clinic, const QString& patientId) {
    // Newest examination first; created_at orders two charts of the same day. newPerio relies on
    // this when it takes the first row as the latest chart.
    return clinic.db().q(QStringLiteral("SELECT * FROM cl_perio_charts WHERE patient_id = ? AND "
                                        "deleted_at IS NULL ORDER BY examined_on DESC, "
                                        "created_at DESC"),
                         {patientId});
}

QString newPerio(Clinic& clinic, const QString& patientId) {
    clinic._require(Clinic::Work::clinical);
    clinic._checkPatient(patientId);
    LocalDb& db = clinic.db();
    return db.tx([&](LocalDb::Tx& tx) {
        // Read inside the transaction that inserts the new chart. Whether this list is empty
        // decides both the carried marks and the kind: a patient's first chart is "initial", a
        // later one "reevaluation".
        const Rows earlier = charts(clinic, patientId);
        const QJsonObject teeth =
            earlier.isEmpty() ? QJsonObject{}
                              : carriedMarks(json(earlier.first().value(QStringLiteral("teeth"))));
        // Visit times are compared in UTC, so the start of the local day is converted first. The
        // latest visit since then is linked; with none today the chart is saved without a visit.
        const auto range = util::dayRangeUtc(QDateTime::currentDateTime());
        const auto visit = db.one(QStringLiteral("SELECT id FROM cl_visits WHERE patient_id = ? "
                                                 "AND started_at >= ? AND deleted_at IS NULL "
                                                 "ORDER BY started_at DESC"),
                                  {patientId, range.first});
        const auto& user = clinic.desk().user();
        const QJsonValue doctor = user ? user->value(QStringLiteral("id")) : QJsonValue();
        return db.insert(
            kTable,
            {{"patient_id", patientId},
             {"visit_id", visit ? visit->value(QStringLiteral("id")) : QVariant()},
             {"doctor_id",
              doctor.isUndefined() || doctor.isNull() ? QVariant() : doctor.toVariant()},
             {"kind",
              earlier.isEmpty() ? QStringLiteral("initial") : QStringLiteral("reevaluation")},
             {"examined_on", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))},
             {"teeth", jsonText(teeth)},
             {"summary", QVariant()},
             {"notes", QVariant()}},
            &tx);
    });
}

std::optional<PerioRecord> loadPerio(const Clinic& clinic, const QString& id) {
    LocalDb& db = clinic.db();
    const auto chart = db.find(kTable, id);
    if (!chart || !text(*chart, "deleted_at").isEmpty()) return std::nullopt;
    const auto patient = db.find(QStringLiteral("cl_patients"), text(*chart, "patient_id"));
    // A chart whose patient row cannot be found is treated like a missing chart, since the record
    // needs both.
    if (!patient) return std::nullopt;
    PerioRecord out{*chart, *patient, std::nullopt};
    const QString date = text(*chart, "examined_on");
    // The chart just before this one in time, not simply the latest other one: an older chart
    // opened again is compared with its own predecessor. On the same date, the one created earlier
    // counts as before.
    const auto before =
        db.one(QStringLiteral("SELECT * FROM cl_perio_charts WHERE patient_id = ? AND id <> ? AND "
                              "deleted_at IS NULL AND (examined_on < ? OR (examined_on = ? AND "
                              "created_at < ?)) ORDER BY examined_on DESC, created_at DESC"),
               {text(*chart, "patient_id"), id, date, date, text(*chart, "created_at")});
    // A predecessor whose summary was never filled in gives an empty object here, not nullopt;
    // cards then finds no earlier figures and shows none.
    if (before) out.previous = json(before->value(QStringLiteral("summary")));
    return out;
}

void setKind(Clinic& clinic, const QString& id, const QString& kind) {
    liveChart(clinic, id);
    // An unknown kind is stored as "initial" instead of being refused.
    const QString stored = kinds().contains(kind) ? kind : kinds().first();
    clinic.db().update(kTable, id, {{"kind", stored}});
}

bool setDate(Clinic& clinic, const QString& id, const QString& typed) {
    // A date that cannot be read returns false before anything is checked or written, so the
    // caller can tell a typing mistake from the ClinicError of liveChart.
    if (!util::parseDate(typed)) return false;
    liveChart(clinic, id);
    clinic.db().update(kTable, id, {{"examined_on", typed}});
    return true;
}

void setNotes(Clinic& clinic, const QString& id, const QString& notes) {
    liveChart(clinic, id);
    clinic.db().update(kTable, id, {{"notes", notes.trimmed()}});
}

void setFigures(Clinic& clinic, const QString& id, const QJsonObject& teeth,
                const QJsonObject& summary) {
    liveChart(clinic, id);
    // Teeth and summary go into one update, so the stored summary does not fall out of step with
    // the teeth it was given with.
    clinic.db().update(kTable, id, {{"teeth", jsonText(teeth)}, {"summary", jsonText(summary)}});
}

void removePerio(Clinic& clinic, const QString& id) {
    liveChart(clinic, id);
    clinic.db().remove(kTable, id);
}

// A figure as text without a unit: the number 2.5 gives "2.5" and 3.0 gives "3". A missing key,
// null or any other type gives empty text, which the callers turn into a dash or a zero.
QString figure(const QJsonObject& summary, const QString& key) {
    const QJsonValue v = summary.value(key);
    if (v.isDouble()) return QString::number(v.toDouble());
    if (v.isString()) return v.toString();
    return {};
}

QList<Card> cards(const QJsonObject& summary, const std::optional<QJsonObject>& previous) {
    QList<Card> out;
    for (const CardDef& d : kCards) {
        const QString key = QString::fromLatin1(d.key);
        const QString unit = QString::fromUtf8(d.unit);
        Card c{key, QString::fromUtf8(d.label), {}, {}};
        const QString value = figure(summary, key);
        // The unit is added only to a real figure: pd of 2.5 shows with its unit, a missing pd
        // shows a lone dash and a missing pd4 shows "0".
        c.value =
            value.isEmpty() ? (d.count ? QStringLiteral("0") : QStringLiteral("—")) : value + unit;
        if (previous) {
            const QString was = figure(*previous, key);
            // The earlier value is set only if the previous summary has this figure; otherwise
            // "before" stays empty.
            if (!was.isEmpty()) c.before = QStringLiteral("سابقاً ") + was + unit;
        }
        out << c;
    }
    return out;
}

QStringList facts(const QJsonObject& summary) {
    const auto fact = [&summary](const QString& label, const char* key, const QString& unit) {
        const QString value = figure(summary, QLatin1String(key));
        return label + (value.isEmpty() ? QStringLiteral("—") : value + unit);
    };
    return {fact(QStringLiteral("العمق "), "pd", QStringLiteral(" ملم")),
            fact(QStringLiteral("النزف "), "bop", QStringLiteral("%")),
            fact(QStringLiteral("البلاك "), "plaque", QStringLiteral("%")),
            fact(QStringLiteral("≥6 ملم "), "pd6", {})};
}

QString printHead(const PrintHead& h) {
    const auto mean = [&h](const QString& label, const char* key, const QString& unit) {
        const QString v = figure(h.summary, QLatin1String(key));
        return label + (v.isEmpty() ? QStringLiteral("—") : v + unit);
    };
    // Site counts print "0" when missing, while the means and percentages above print a dash, the
    // same split as on the cards.
    const auto count = [&h](const QString& label, const char* key) {
        const QString v = figure(h.summary, QLatin1String(key));
        return label + (v.isEmpty() ? QStringLiteral("0") : v);
    };
    const QStringList facts{mean(QStringLiteral("متوسط العمق "), "pd", QStringLiteral(" ملم")),
                            mean(QStringLiteral("متوسط الارتباط "), "cal", QStringLiteral(" ملم")),
                            mean(QStringLiteral("النزف "), "bop", QStringLiteral("%")),
                            mean(QStringLiteral("البلاك "), "plaque", QStringLiteral("%")),
                            count(QStringLiteral("مواقع 4–5 ملم "), "pd4"),
                            count(QStringLiteral("مواقع ≥6 ملم "), "pd6")};
    // Names, kind, date, doctor, facts and notes are escaped before they join the markup;
    // otherwise a "<" or "&" typed in a name or a note would be read as HTML. The file number is a
    // plain number and needs no escaping.
    QString html =
        QStringLiteral("<h1>مخطط اللثة — ") + escaped(h.clinic) +
        QStringLiteral("</h1><div>المريض: ") + escaped(h.patient) + QStringLiteral(" — ملف ") +
        QString::number(h.fileNo) + QStringLiteral(" · ") + escaped(h.kind) +
        // The date keeps its left-to-right order inside the Arabic line.
        QStringLiteral(" · <bdi dir=\"ltr\">") + escaped(h.date) +
        QStringLiteral("</bdi> · الطبيب: ") + escaped(h.doctor) + QStringLiteral("</div><div>") +
        escaped(facts.join(QStringLiteral(" · "))) + QStringLiteral("</div>");
    // Notes made of spaces alone count as none, so no empty notes line is printed.
    if (!h.notes.trimmed().isEmpty())
        html += QStringLiteral("<div>ملاحظات: ") + escaped(h.notes) + QStringLiteral("</div>");
    return html;
}

} // namespace PerioWork
