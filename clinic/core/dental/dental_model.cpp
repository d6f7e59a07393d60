// The dental chart model: the code table and the functions from item rows to looks.
#include "clinic/core/dental/dental_model.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace dental {

namespace {

// Turns dental item rows into the JSON model of the chart, with the tables for labels, colours and
// tooth layout beside it. chartModel() assembles the result: dentalModel() groups rows by tooth,
// reduces each group with toothState() and writes it through look(), while dentalOrtho() picks the
// appliance of each jaw. Both give a present picture and one with the planned work carried out.
// The order of the rows matters, since it settles ties between restorations and the colour of a
// shared face.
QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

const QString kPlanned = QStringLiteral("planned");
const QString kDone = QStringLiteral("done");
const QString kExisting = QStringLiteral("existing");

} // namespace

const QList<Code>& dentalCodes() {
    // Static because codeOf() hands out pointers into this list; a list built per call would leave
    // them dangling.
    static const QList<Code> codes{
        {QStringLiteral("caries"), QStringLiteral("تسوس"), 0xDC2626, true, true, false},
        {QStringLiteral("fracture"), QStringLiteral("كسر"), 0xEA580C, true, false, false},
        {QStringLiteral("abscess"), QStringLiteral("خراج"), 0xBE123C, true, false, false},
        {QStringLiteral("impacted"), QStringLiteral("منطمر"), 0x64748B, true, false, false},
        {QStringLiteral("missing"), QStringLiteral("مفقود"), 0x94A3B8, true, false, false},
        {QStringLiteral("filling"), QStringLiteral("حشوة"), 0x2563EB, false, true, false},
        {QStringLiteral("sealant"), QStringLiteral("حشوة وقائية"), 0x0891B2, false, true, false},
        {QStringLiteral("pulpotomy"), QStringLiteral("بتر لب"), 0x9333EA, false, false, false},
        {QStringLiteral("rct"), QStringLiteral("معالجة لبية"), 0x7C3AED, false, false, false},
        {QStringLiteral("post"), QStringLiteral("وتد"), 0x6D28D9, false, false, false},
        {QStringLiteral("crown"), QStringLiteral("تاج"), 0xD97706, false, false, false},
        {QStringLiteral("bridge"), QStringLiteral("جسر"), 0xB45309, false, false, false},
        {QStringLiteral("veneer"), QStringLiteral("قشرة تجميلية"), 0xCA8A04, false, false, false},
        {QStringLiteral("extraction"), QStringLiteral("قلع"), 0x475569, false, false, false},
        {QStringLiteral("implant"), QStringLiteral("زراعة"), 0x1D5BFF, false, false, false},
        {QStringLiteral("scaling"), QStringLiteral("تنظيف وتلميع"), 0x059669, false, false, true},
        {QStringLiteral("whitening"), QStringLiteral("تبييض"), 0x16A34A, false, false, true},
        {QStringLiteral("xray"), QStringLiteral("صورة شعاعية"), 0x0284C7, false, false, true},
        {QStringLiteral("ortho"), QStringLiteral("تقويم ثابت معدني"), 0xDB2777, false, false, true},
        {QStringLiteral("ortho_ceramic"), QStringLiteral("تقويم ثابت شفاف (خزفي)"), 0xEC4899, false,
         false, true},
        {QStringLiteral("aligner"), QStringLiteral("تقويم شفاف متحرك (Aligners)"), 0x0891B2, false,
         false, true},
        {QStringLiteral("retainer"), QStringLiteral("مثبّت بعد التقويم"), 0x9D174D, false, false,
         true},
        {QStringLiteral("denture"), QStringLiteral("طقم أسنان"), 0xA16207, false, false, true},
    };
    return codes;
}

const Code* codeOf(const QString& code) {
    for (const Code& c : dentalCodes())
        if (c.code == code) return &c;
    return nullptr;
}

Rgb dentalColor(const QString& code) {
    const Code* c = codeOf(code);
    return c ? c->color : unknownColor;
}

QString dentalLabel(const QString& code) {
    const Code* c = codeOf(code);
    // An unknown code is shown as it is, so an item with a code outside the table still has a
    // title.
    return c ? c->label : code;
}

// Decides which restoration stands for a tooth with several, higher first. Crown and bridge share
// 5, and codes not listed get 0, which toothState() cannot choose because it asks for a strictly
// higher rank.
int restorationRank(const QString& code) {
    static const QHash<QString, int> ranks{
        {QStringLiteral("implant"), 6},   {QStringLiteral("crown"), 5},
        {QStringLiteral("bridge"), 5},    {QStringLiteral("veneer"), 4},
        {QStringLiteral("rct"), 3},       {QStringLiteral("post"), 3},
        {QStringLiteral("pulpotomy"), 2}, {QStringLiteral("filling"), 1},
        {QStringLiteral("sealant"), 1}};
    return ranks.value(code, 0);
}

const QList<QPair<QString, QString>>& orthoKinds() {
    static const QList<QPair<QString, QString>> kinds{
        {QStringLiteral("ortho"), QStringLiteral("metal")},
        {QStringLiteral("ortho_ceramic"), QStringLiteral("ceramic")},
        {QStringLiteral("aligner"), QStringLiteral("aligner")},
        {QStringLiteral("retainer"), QStringLiteral("retainer")}};
    return kinds;
}

QString orthoKind(const QString& code) {
    for (const auto& [c, kind] : orthoKinds())
        if (c == code) return kind;
    return {};
}

bool isOrtho(const QString& code) {
    return !orthoKind(code).isEmpty();
}

QString hexOf(Rgb color) {
    // The mask drops bits above the 24 of the colour, and the zero padding keeps six digits:
    // 0x0891B2 becomes #0891b2, not #891b2.
    return QLatin1Char('#') + QStringLiteral("%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

QString faceName(QChar face) {
    switch (face.unicode()) {
    case u'M':
        return QStringLiteral("إنسي");
    case u'O':
        return QStringLiteral("إطباقي");
    case u'D':
        return QStringLiteral("وحشي");
    case u'B':
        return QStringLiteral("دهليزي");
    case u'L':
        return QStringLiteral("لساني");
    default:
        return QString(face);
    }
}

QString toothFaces(int tooth) {
    const int q = tooth / 10;
    const bool patientRight = q == 1 || q == 4 || q == 5 || q == 8;
    const bool lower = q == 3 || q == 4 || q == 7 || q == 8;
    QString f;
    f += lower ? u'L' : u'B';
    // Right quadrants come first in a row and run towards the midline, so their distal face
    // precedes the mesial one; left quadrants are the mirror image. Tooth 16 gives BDML and tooth
    // 36 gives LMDB.
    f += patientRight ? QStringLiteral("DM") : QStringLiteral("MD");
    f += lower ? u'B' : u'L';
    return f;
}

QString orderedFaces(const QString& faces) {
    QString out;
    // Walking faceOrder instead of the input fixes the order; a letter typed twice adds nothing
    // and one outside faceOrder is dropped.
    for (const QChar c : QStringView(faceOrder))
        if (faces.contains(c)) out += c;
    return out;
}

QString statusLabel(const QString& status) {
    if (status == kPlanned) return QStringLiteral("مخطط");
    if (status == kDone) return QStringLiteral("منجز");
    if (status == kExisting) return QStringLiteral("موجود سابقاً");
    return status;
}

const QList<QPair<QString, QString>>& statusChoices() {
    static const QList<QPair<QString, QString>> choices{{kPlanned, QStringLiteral("مخطط")},
                                                        {kDone, QStringLiteral("أُنجز اليوم")},
                                                        {kExisting, QStringLiteral("موجود سابقاً")}};
    return choices;
}

const QList<QPair<QString, QString>>& views() {
    static const QList<QPair<QString, QString>> v{
        {QStringLiteral("permanent"), QStringLiteral("دائمة")},
        {QStringLiteral("primary"), QStringLiteral("لبنية")},
        {QStringLiteral("mixed"), QStringLiteral("مختلطة")}};
    return v;
}

namespace {

// One row of a view: quadrant `right` from its last tooth to the midline, then quadrant
// `left` from the midline out.
QList<int> arch(int right, int left, int count) {
    QList<int> row;
    for (int p = count; p >= 1; --p)
        row << right * 10 + p;
    for (int p = 1; p <= count; ++p)
        row << left * 10 + p;
    return row;
}

} // namespace

QList<QList<int>> viewRows(const QString& view) {
    if (view == QLatin1String("primary")) return {arch(5, 6, 5), arch(8, 7, 5)};
    if (view == QLatin1String("mixed"))
        return {arch(1, 2, 8), arch(5, 6, 5), arch(8, 7, 5), arch(4, 3, 8)};
    return {arch(1, 2, 8), arch(4, 3, 8)};
}

QString viewForAge(std::optional<int> age) {
    if (!age) return QStringLiteral("permanent");
    // Both limits are inclusive: 5 is still primary, 12 still mixed, 13 permanent. An unknown age
    // gets the permanent view.
    if (*age <= 5) return QStringLiteral("primary");
    if (*age <= 12) return QStringLiteral("mixed");
    return QStringLiteral("permanent");
}

int toothOf(const Row& item) {
    // Rounded rather than cut, so a number held as 15.999 reads as 16. Callers here take a result
    // of 0 or less as no single tooth.
    return int(std::lround(util::n(item.value(QStringLiteral("tooth")))));
}

QString dentalPlace(const Row& item) {
    const int tooth = toothOf(item);
    if (tooth > 0) return QString::number(tooth);
    const QString jaw = text(item, "jaw");
    if (jaw == QLatin1String("upper")) return QStringLiteral("الفك العلوي");
    if (jaw == QLatin1String("lower")) return QStringLiteral("الفك السفلي");
    return QStringLiteral("كامل الفم");
}

QString dentalTitle(const Row& item) {
    QString title = dentalLabel(text(item, "code")) + QStringLiteral(" · ") + dentalPlace(item);
    const QString faces = text(item, "surfaces");
    if (!faces.isEmpty()) title += QStringLiteral(" (") + faces + QLatin1Char(')');
    return title;
}

ToothState toothState(const Rows& items) {
    ToothState st;
    for (const Row& item : items) {
        const QString c = text(item, "code");
        const QString s = text(item, "status");
        // Planned codes are only listed, so they change neither the present body, the faces nor
        // the gap.
        if (s == kPlanned) {
            st.planned << c;
            continue;
        }
        if (c == QLatin1String("missing") || c == QLatin1String("extraction")) {
            // A missing entry counts when done or existing, an extraction only when done. Neither
            // reaches the painting steps below.
            if (c == QLatin1String("missing") || s == kDone) st.missing = true;
            continue;
        }
        const Code* entry = codeOf(c);
        // Findings do not compete with restorations: they are collected in row order and look()
        // shows the first. Among restorations a strictly higher rank wins, so a filling (1) gives
        // way to a crown (5), a later rct (3) does not displace it, and of equal ranks the earlier
        // row stays.
        if (entry && entry->finding) {
            st.conditions << c;
        } else if (restorationRank(c) > restorationRank(st.code)) {
            st.code = c;
        }
        // Faces are coloured even by an item whose code lost the ranking; where two items share a
        // face, the later row's colour replaces the earlier one.
        const Rgb color = dentalColor(c);
        for (const QChar f : text(item, "surfaces"))
            st.surfaces.insert(f, color);
    }
    // Done after the loop so that an implant cancels the gap whatever the order of the extraction
    // and implant rows.
    if (st.code == QLatin1String("implant")) st.missing = false;
    return st;
}

bool paintsBody(const ToothState& state) {
    if (state.code.isEmpty()) return false;
    const Code* c = codeOf(state.code);
    // A surface-based code leaves the body unpainted once a face is coloured; with no faces
    // recorded it colours the body, so a filling without surfaces is still visible.
    return !(c && c->surfaceBased) || state.surfaces.isEmpty();
}

// Keys are written only when they apply, so a tooth with nothing to show yields an empty object,
// which dentalModel() relies on to leave it out. g marks a gap, b the body colour, s the colour of
// each face, d that of the first finding.
QJsonObject look(const ToothState& state) {
    QJsonObject l;
    if (state.missing) l.insert(QStringLiteral("g"), true);
    if (paintsBody(state)) l.insert(QStringLiteral("b"), hexOf(dentalColor(state.code)));
    if (!state.surfaces.isEmpty()) {
        QJsonObject faces;
        for (auto it = state.surfaces.cbegin(); it != state.surfaces.cend(); ++it)
            faces.insert(QString(it.key()), hexOf(it.value()));
        l.insert(QStringLiteral("s"), faces);
    }
    if (!state.conditions.isEmpty())
        l.insert(QStringLiteral("d"), hexOf(dentalColor(state.conditions.first())));
    return l;
}

QMap<int, Rows> byTooth(const Rows& items) {
    QMap<int, Rows> groups;
    // Rows keep their order within a tooth, as toothState() needs for its ties. Items without a
    // positive tooth number drop out.
    for (const Row& item : items)
        if (const int t = toothOf(item); t > 0) groups[t] << item;
    return groups;
}

QJsonObject dentalModel(const Rows& items) {
    QJsonObject model;
    const QMap<int, Rows> groups = byTooth(items);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const Rows& group = it.value();
        QJsonObject l = look(toothState(group));
        const bool anyPlanned = std::any_of(group.cbegin(), group.cend(), [](const Row& r) {
            return util::s(r.value(QStringLiteral("status"))) == kPlanned;
        });
        if (anyPlanned) {
            // The tooth once the plan is done: the findings that treatment removes (caries,
            // fracture, abscess) are gone, every planned item counts as done.
            Rows after;
            for (const Row& r : group) {
                const QString c = text(r, "code");
                const QString s = text(r, "status");
                const Code* entry = codeOf(c);
                // Missing and impacted are findings as well but are kept, so a gap stays a gap
                // unless an implant fills it.
                const bool cured = entry && entry->finding && c != QLatin1String("missing") &&
                                   c != QLatin1String("impacted");
                if (s != kPlanned && cured) continue;
                // toothState() reads just these three fields. Planned has to become done here, or
                // it would set the item aside again. Existing caries with a planned crown without
                // faces thus has d now and only b under a.
                after << Row{{QStringLiteral("code"), c},
                             {QStringLiteral("status"), s == kPlanned ? kDone : s},
                             {QStringLiteral("surfaces"), r.value(QStringLiteral("surfaces"))}};
            }
            l.insert(QStringLiteral("p"), true);
            l.insert(QStringLiteral("a"), look(toothState(after)));
        }
        // A tooth with a plan is kept even when nothing else shows, because p and a are already
        // set.
        if (!l.isEmpty()) model.insert(QString::number(it.key()), l);
    }
    return model;
}

QJsonObject dentalOrtho(const Rows& items) {
    QJsonObject now, after;
    for (const QString& jaw : {QStringLiteral("upper"), QStringLiteral("lower")}) {
        Rows candidates;
        for (const Row& r : items) {
            // An appliance with no jaw counts for both, so it is considered in each pass.
            const QString j = text(r, "jaw");
            if (isOrtho(text(r, "code")) && (j.isEmpty() || j == jaw)) candidates << r;
        }
        const auto key = [](const Row& r) {
            const QString at = text(r, "done_at");
            // Compared as text: the done time, else the creation time, with the id appended to
            // separate rows of the same time.
            return (at.isEmpty() ? text(r, "created_at") : at) + text(r, "id");
        };
        const auto latest = [&](auto test) -> const Row* {
            const Row* best = nullptr;
            QString bestKey;
            for (const Row& r : candidates) {
                if (!test(r)) continue;
                const QString k = key(r);
                // Sorted ascending and the last taken: a later equal key wins.
                if (!best || k >= bestKey) {
                    best = &r;
                    bestKey = k;
                }
            }
            return best;
        };
        const Row* current = latest([](const Row& r) {
            const QString s = text(r, "status");
            return s == kDone || s == kExisting;
        });
        const Row* planned = latest([](const Row& r) { return text(r, "status") == kPlanned; });
        const QJsonValue nowKind =
            current ? QJsonValue(orthoKind(text(*current, "code"))) : QJsonValue(QJsonValue::Null);
        now.insert(jaw, nowKind);
        // Without a plan the present kind, or null, carries over. A done ortho with a planned
        // retainer gives metal now and retainer after.
        after.insert(jaw, planned ? QJsonValue(orthoKind(text(*planned, "code"))) : nowKind);
    }
    return {{QStringLiteral("now"), now}, {QStringLiteral("after"), after}};
}

QJsonObject chartModel(const QString& view, const QList<int>& selected, const Rows& items) {
    QJsonArray sel;
    for (const int t : selected)
        sel.append(t);
    return {{QStringLiteral("view"), view},
            {QStringLiteral("selected"), sel},
            {QStringLiteral("teeth"), dentalModel(items)},
            {QStringLiteral("ortho"), dentalOrtho(items)}};
}

} // namespace dental
