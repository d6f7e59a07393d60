// Arabic labels of the clinic tables for sync messages and progress, and the columns the
// server may renumber.
#pragma once

#include <QString>
#include <optional>

namespace SyncLabels {

// The table's Arabic label, or the table name when it has none.
[[nodiscard]] QString of(const QString& table);

struct Renumbering {
    QString column;
    QString label;
};
// The renumbered column of patients, invoices and prescriptions; nullopt for other tables.
[[nodiscard]] std::optional<Renumbering> renumbering(const QString& table);

} // namespace SyncLabels
