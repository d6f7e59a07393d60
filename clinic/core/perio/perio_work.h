// Periodontal charts: the rules of a patient's charts without any widget. A new chart (its
// kind, today's visit and the missing and implant marks carried over from the latest chart),
// the stored JSON read back, the facts and cards the screens show of a summary, the printed
// header, and the writes of the chart page (doctors only).
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>

class Clinic;

namespace PerioWork {

// "initial", "reevaluation", in the order the kind chooser offers them.
[[nodiscard]] const QStringList& kinds();
// "فحص أولي", "إعادة تقييم"; empty for any other kind.
[[nodiscard]] QString kindLabel(const QString& kind);

// A stored JSON value read as an object: a map is taken as it is, a text is decoded, and
// anything else (a text that is no JSON object included) gives an empty object.
[[nodiscard]] QJsonObject json(const QVariant& value);

// The teeth of `teeth` marked missing ("x") or as an implant ("i"), each as {"x", "i"} with
// 1 or 0: all that a new chart takes over from the previous one.
[[nodiscard]] QJsonObject carriedMarks(const QJsonObject& teeth);

// The patient's charts, newest examination first (the panel's list).
[[nodiscard]] Rows charts(const Clinic& clinic, const QString& patientId);

// Starts a chart for the patient today: "initial" when he has none, else "reevaluation"
// with the latest chart's missing and implant marks; linked to his latest visit started
// today, if any, and to the signed-in member. Doctors only; returns the new chart's id.
QString newPerio(Clinic& clinic, const QString& patientId);

// What the chart page shows: the chart, its patient and the summary of the examination
// before it (none without one).
struct PerioRecord {
    Row chart;
    Row patient;
    std::optional<QJsonObject> previous;
};
// None when the chart or its patient does not exist (or the chart is deleted).
[[nodiscard]] std::optional<PerioRecord> loadPerio(const Clinic& clinic, const QString& id);

// The writes of the chart page; doctors only, and refused for a chart deleted meanwhile.
void setKind(Clinic& clinic, const QString& id, const QString& kind);
// Stores the examination date when `typed` starts with a readable date; answers whether it
// did.
bool setDate(Clinic& clinic, const QString& id, const QString& typed);
void setNotes(Clinic& clinic, const QString& id, const QString& notes);
void setFigures(Clinic& clinic, const QString& id, const QJsonObject& teeth,
                const QJsonObject& summary);
void removePerio(Clinic& clinic, const QString& id);

// One summary card: its label, the shown value (with its unit when present), and the
// previous exam's line ("سابقاً " value unit), empty without one.
struct Card {
    QString key;
    QString label;
    QString value;
    QString before;
};
// The six cards in order: pd, cal, bop, plaque, pd4, pd6. An absent pd, cal, bop or plaque
// shows "—", an absent site count 0; the unit follows only a present value.
[[nodiscard]] QList<Card> cards(const QJsonObject& summary,
                                const std::optional<QJsonObject>& previous);

// A summary value as the page gave it (a number or a text); empty when absent or null.
[[nodiscard]] QString figure(const QJsonObject& summary, const QString& key);

// The panel row's facts: "العمق 2.5 ملم", "النزف 30%", "البلاك 20%", "≥6 ملم 2" ("—"
// without the unit for a missing value).
[[nodiscard]] QStringList facts(const QJsonObject& summary);

// The printed header, every inserted text HTML-escaped: the heading with the clinic's name,
// the patient line (name, file number, kind, date, doctor), the summary's facts, and the
// notes when not blank.
struct PrintHead {
    QString clinic;
    QString patient;
    qint64 fileNo = 0;
    QString kind;
    QString date;
    QString doctor;
    QJsonObject summary;
    QString notes;
};
[[nodiscard]] QString printHead(const PrintHead& head);

} // namespace PerioWork
