// The dental chart model: tooth numbering and the chart's three views, the table of dental
// codes with their labels, colours and flags, and the pure functions that turn a patient's
// cl_dental_items rows into what the chart, the plan and the three-dimensional mouth draw
// (the state and look of one tooth, the look of every tooth, the appliance of each jaw).
// Nothing here reads the database or knows a widget: colours are plain 0xRRGGBB numbers.
#pragma once

#include "desk/core/util/values.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace dental {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

struct Code {
    QString code;
    QString label;
    Rgb color = 0;
    bool finding = false;      // a diagnosis, not work
    bool surfaceBased = false; // applies to chosen faces
    bool wholeMouth = false;   // stored with tooth 0 (the whole mouth or one jaw)
};

// The 23 codes, in the order the chart's code buttons show them.
[[nodiscard]] const QList<Code>& dentalCodes();
// The code's entry; none for a code outside the table.
[[nodiscard]] const Code* codeOf(const QString& code);
// The colour of a code outside the table.
inline constexpr Rgb unknownColor = 0x64748B;
[[nodiscard]] Rgb dentalColor(const QString& code);
// The table label, or the code itself for a code outside the table.
[[nodiscard]] QString dentalLabel(const QString& code);
// The rank of a restoration: the highest-ranked one is the tooth's main code; 0 for others.
[[nodiscard]] int restorationRank(const QString& code);
// (code, kind) of the four orthodontic codes: metal, ceramic, aligner, retainer.
[[nodiscard]] const QList<QPair<QString, QString>>& orthoKinds();
// The appliance kind of an orthodontic code; empty for any other code.
[[nodiscard]] QString orthoKind(const QString& code);
[[nodiscard]] bool isOrtho(const QString& code);

// "#" and six lower-case hexadecimal digits.
[[nodiscard]] QString hexOf(Rgb color);

// The faces in their stored order, and the name of each (its tooltip).
inline constexpr char16_t faceOrder[] = u"MODBL";
[[nodiscard]] QString faceName(QChar face);
// The four side faces of a drawn tooth: top, left, right, bottom (O is in the middle).
[[nodiscard]] QString toothFaces(int tooth);
// The letters of `faces` that are faces, once each, in the order M, O, D, B, L.
[[nodiscard]] QString orderedFaces(const QString& faces);

// "planned" "مخطط", "done" "منجز", "existing" "موجود سابقاً"; the status itself otherwise.
[[nodiscard]] QString statusLabel(const QString& status);
// The three statuses in the order the chart's chooser offers them, with its labels.
[[nodiscard]] const QList<QPair<QString, QString>>& statusChoices();

// The chart's views: "permanent", "primary", "mixed", with their labels.
[[nodiscard]] const QList<QPair<QString, QString>>& views();
// The rows of teeth of a view, top to bottom, each from the patient's right to left; the
// permanent rows for an unknown view.
[[nodiscard]] QList<QList<int>> viewRows(const QString& view);
// The view a patient of `age` whole years opens on: up to 5 primary, 6 to 12 mixed, else
// (or with no age) permanent.
[[nodiscard]] QString viewForAge(std::optional<int> age);

// The item's tooth number, rounded; 0 for whole-mouth and jaw items.
[[nodiscard]] int toothOf(const Row& item);
// The tooth number, or the jaw ("الفك العلوي", "الفك السفلي"), or "كامل الفم".
[[nodiscard]] QString dentalPlace(const Row& item);
// Label · place (faces): the line of the history, the plan, the printed plan and the invoice.
[[nodiscard]] QString dentalTitle(const Row& item);

// What the items of one tooth add up to (derived, never stored).
struct ToothState {
    bool missing = false;
    QString code;              // the main restoration; empty for none
    QStringList conditions;    // finding codes, in entry order
    QStringList planned;       // planned codes, in entry order
    QMap<QChar, Rgb> surfaces; // face letter → colour
    bool operator==(const ToothState&) const = default;
};

// The state of one tooth from its items in entry order.
[[nodiscard]] ToothState toothState(const Rows& items);
// Whether the tooth's faces are painted in the body colour of its main code (a code that is
// not face-based, or one without face colours).
[[nodiscard]] bool paintsBody(const ToothState& state);
// The look map: "g" missing, "b" body colour, "s" face colours, "d" first condition.
[[nodiscard]] QJsonObject look(const ToothState& state);
// Tooth number as text → look map, with "p" and "a" (the look after the planned work) on
// teeth with planned work; teeth without a look are absent.
[[nodiscard]] QJsonObject dentalModel(const Rows& items);
// {"now": {"upper", "lower"}, "after": {"upper", "lower"}}: the appliance kind of each jaw,
// or null.
[[nodiscard]] QJsonObject dentalOrtho(const Rows& items);
// The items grouped by tooth (tooth 0 excluded), each group in entry order.
[[nodiscard]] QMap<int, Rows> byTooth(const Rows& items);

// The chart model the chart, the three-dimensional mouth and the command line share:
// {"view", "selected", "teeth": dentalModel, "ortho": dentalOrtho}.
[[nodiscard]] QJsonObject chartModel(const QString& view, const QList<int>& selected,
                                     const Rows& items);

} // namespace dental
