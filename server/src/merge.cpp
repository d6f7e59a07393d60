// The merge of two edits of one row made on two workstations while apart.
#include "merge.h"

#include "desk/core/schema/schema.h"

#include <QSet>

namespace merge {

namespace {

const QString kUpdatedAt = QStringLiteral("updated_at");
const QString kStatus = QStringLiteral("status");

// A column's value, absent read as null, whole numbers equal however they were written.
QJsonValue valueOf(const QJsonObject& row, const QString& column) {
    // QJsonObject::value() gives Undefined for a missing key, which does not compare equal to
    // Null. Without this mapping, a row that omits a column would differ from one that stores null
    // there.
    const QJsonValue v = row.value(column);
    return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

bool sameGroup(const QJsonObject& a, const QJsonObject& b, const QStringList& group) {
    for (const QString& c : group)
        if (valueOf(a, c) != valueOf(b, c)) return false;
    return true;
}

// A null on the source side removes the key, so a value cleared on the kept side does not survive
// from the row being overwritten.
void copyGroup(QJsonObject& into, const QJsonObject& from, const QStringList& group) {
    for (const QString& c : group) {
        const QJsonValue v = valueOf(from, c);
        if (v.isNull())
            into.remove(c);
        else
            into.insert(c, v);
    }
}

bool visitBegan(const QString& status) {
    return status == QLatin1String("in_room") || status == QLatin1String("done");
}

// Which side's status group stays when both changed it: true for the pushed one.
bool pushedStatusStays(const QString& stored, const QString& pushed, bool pushedNewer) {
    // Exactly one side has begun, so the stamps do not count: stored "done" against a newer pushed
    // "booked" returns false and "done" stays. Two begun statuses, such as "in_room" and "done",
    // fall through to the newer edit.
    if (visitBegan(stored) != visitBegan(pushed)) return visitBegan(pushed);
    const auto cancelled = [](const QString& s) { return s == QLatin1String("cancelled"); };
    const auto booked = [](const QString& s) { return s == QLatin1String("booked"); };
    if (cancelled(stored) && booked(pushed)) return false;
    if (cancelled(pushed) && booked(stored)) return true;
    return pushedNewer;
}

// Takes a JSON number or its text form. Zero, null, an empty string and text that is not a number
// all count as no number given, since toInt() yields 0 on failure.
bool isNumber(const QJsonValue& v) {
    return (v.isDouble() && v.toDouble() >= 1) || (v.isString() && v.toString().toInt() >= 1);
}

} // namespace

bool sameContent(const QJsonObject& a, const QJsonObject& b) {
    // The keys of both rows are gathered, so a column present on one side only is compared too.
    QSet<QString> keys;
    for (auto it = a.begin(); it != a.end(); ++it)
        keys.insert(it.key());
    for (auto it = b.begin(); it != b.end(); ++it)
        keys.insert(it.key());
    keys.remove(kUpdatedAt);
    for (const QString& k : keys)
        if (valueOf(a, k) != valueOf(b, k)) return false;
    return true;
}

bool changedFrom(const QString& table, const QJsonObject& row, const QJsonObject& base) {
    for (const QStringList& group : Schema::mergedGroups(table))
        if (!sameGroup(row, base, group)) return true;
    return false;
}

Outcome resolve(const QString& table, const QJsonObject& stored, const QJsonObject& pushed,
                const std::optional<QJsonObject>& base) {
    const QString storedAt = stored.value(kUpdatedAt).toString();
    const QString pushedAt = pushed.value(kUpdatedAt).toString();
    // The stamps are compared as text, so this follows time only while both use the same
    // fixed-width format. A missing stamp reads as empty and sorts before any other.
    const bool pushedNewer = pushedAt > storedAt;
    const QList<QStringList>& groups = Schema::mergedGroups(table);
    if (groups.isEmpty())
        return {pushedNewer ? pushed : stored, pushedNewer ? Kept::yours : Kept::theirs};

    // Outside the groups: the newer edit.
    QJsonObject row = pushedNewer ? pushed : stored;
    for (const QStringList& group : groups) {
        const bool pushedChanged = !base || !sameGroup(pushed, *base, group);
        const bool storedChanged = !base || !sameGroup(stored, *base, group);
        bool fromPushed = false;
        if (pushedChanged && storedChanged) {
            fromPushed = group.contains(kStatus)
                             ? pushedStatusStays(stored.value(kStatus).toString(),
                                                 pushed.value(kStatus).toString(), pushedNewer)
                             : pushedNewer;
        } else {
            // At most one side changed the group here. If neither did, this is false and the
            // stored values, equal to the base, stay.
            fromPushed = pushedChanged;
        }
        const QJsonObject& kept = fromPushed ? pushed : stored;
        const QJsonObject& other = fromPushed ? stored : pushed;
        copyGroup(row, kept, group);
        if (!group.contains(kStatus)) continue;
        // Numbers and arrival times once given stay given.
        for (const QString& c : {QStringLiteral("queue_no"), QStringLiteral("arrived_at")}) {
            const QJsonValue mine = valueOf(kept, c);
            const QJsonValue theirs = valueOf(other, c);
            const bool given = c == QLatin1String("queue_no") ? isNumber(mine) : !mine.isNull();
            const bool otherGiven =
                c == QLatin1String("queue_no") ? isNumber(theirs) : !theirs.isNull();
            // Fills a gap only: if the kept side is cancelled without a queue_no and the other
            // holds 7, the result is cancelled with 7. When both sides have a value, the kept
            // side's stands.
            if (!given && otherGiven) row.insert(c, theirs);
        }
    }
    // A result that is one side's content is that side's row, with its own stamp.
    if (sameContent(row, pushed)) return {pushed, Kept::yours};
    // Reached even when the pushed edit is newer, if its groups match the base and the other
    // columns agree. The stored row then returns with its older stamp.
    if (sameContent(row, stored)) return {stored, Kept::theirs};
    row.insert(kUpdatedAt, pushedNewer ? pushedAt : storedAt);
    return {row, Kept::merged};
}

} // namespace merge
