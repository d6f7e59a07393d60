// What the server keeps when two workstations changed the same row while apart: the row as
// stored (the edit that reached the server first), the row as pushed, and what the pushing
// workstation had seen of the row before its edit (its base), when it sent it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace merge {

enum class Kept {
    yours,  // the pushed edit, whole
    theirs, // the stored edit, whole: the pushed one is only in the history
    merged, // each changed group from the side that changed it
};

struct Outcome {
    QJsonObject row;
    Kept kept = Kept::yours;
};

// The rule, for every table:
// - Of two edits of a row, the one made later (its "updated_at", stamped on the workstation
//   that made it) is the newer; at the same second the stored one stays, so the first to
//   arrive is not replaced by an edit that cannot be told newer.
// - A table with merged groups (Schema::mergedGroups) is merged group by group against the
//   base: a group only one side changed comes from that side, a group neither changed stays,
//   a group both changed comes from the newer edit. Without a base every group counts as
//   changed on both sides. Columns outside the groups come from the newer edit.
// - Appointments, when both sides changed the status group:
//   - a visit that began or ended (in_room, done) on one side only is not undone by the
//     other side: that side's status stays;
//   - a cancellation is not undone by a rebooking elsewhere (a move of a cancelled or
//     missed appointment sets it back to booked): cancelled against booked stays cancelled;
//   - otherwise the newer edit's status.
//   Whichever status stays, a queue number and an arrival time given on either side are
//   kept: a patient who was given a number keeps it.
// - Tables without groups keep the newer edit whole.
// A merged row carries the later of the two stamps; a row that is one side's content is that
// side's row with its own stamp.
// Whether two versions of a row hold the same values, their stamps aside: two workstations
// that made the same change do not conflict.
bool sameContent(const QJsonObject& a, const QJsonObject& b);

// Whether the row's merged groups differ from the base's (false for tables without groups).
bool changedFrom(const QString& table, const QJsonObject& row, const QJsonObject& base);

Outcome resolve(const QString& table, const QJsonObject& stored, const QJsonObject& pushed,
                const std::optional<QJsonObject>& base);

} // namespace merge
