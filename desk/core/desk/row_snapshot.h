// A stored row's cells exactly as SQLite holds them: each cell's storage class and bytes.
// The push keeps one of every row it sends and clears the row's dirty mark only where the
// row still holds exactly those cells: "updated_at" has whole seconds, so an edit made in
// the same second as the read would otherwise be taken for sent and never reach the server.
#pragma once

#include "desk/core/db/local_db.h"

#include <QByteArray>
#include <QString>

struct TableDef;

namespace RowSnapshot {

// The cells of the first `columns` columns of the row being read.
[[nodiscard]] QByteArray of(const LocalDb::Cells& cells, int columns);

// The condition that holds when the row's columns (every column of the table, in order)
// hold exactly the snapshot's cells, its parameters numbered from `first` on. Texts are
// compared byte for byte, whatever collation a column declares.
[[nodiscard]] QString matches(const TableDef& table, int first);

// Binds the snapshot's cells to the parameters from `first` on.
void bind(LocalDb::Bulk& b, const QByteArray& snapshot, int first);

// The snapshot with the column at `column` holding an integer instead.
[[nodiscard]] QByteArray withInteger(const QByteArray& snapshot, int column, qint64 value);

} // namespace RowSnapshot
