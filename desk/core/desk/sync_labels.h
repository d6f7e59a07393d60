// Arabic labels of the clinic tables for sync messages and progress, the columns the server
// may renumber, the words for the server's refusals and conflicts, and the record an
// attachment belongs to.
#pragma once

#include <QString>
#include <optional>

namespace SyncLabels {

// The table's Arabic label (every synchronised table has one), or the name of a table this
// build does not know.
[[nodiscard]] QString of(const QString& table);

// The message of a row the server refused with `reason`: the table's label and, for the
// reasons this build knows, why.
[[nodiscard]] QString refusal(const QString& table, const QString& reason);

// The column of `table` naming the record its rows belong to, and that record's table: an
// attachment belongs to a patient's file.
struct Owner {
    QString column;
    QString table;
};
[[nodiscard]] std::optional<Owner> ownerOf(const QString& table);

// One record of the table in words ("موعد", "زيارة"), for messages about a single row.
[[nodiscard]] QString record(const QString& table);

// The message of a row another workstation had changed too, by what the server kept:
// "yours" (this workstation's edit), "theirs" (the other one), "merged" (each side's
// changes), "both" (a second visit of one appointment, both kept). `whose` names the
// patient the record belongs to, or is empty.
[[nodiscard]] QString conflict(const QString& table, const QString& kept, const QString& whose);

struct Renumbering {
    QString column;
    QString label;
};
// The renumbered column of patients, invoices and prescriptions; nullopt for other tables.
[[nodiscard]] std::optional<Renumbering> renumbering(const QString& table);

} // namespace SyncLabels
