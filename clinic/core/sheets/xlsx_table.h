// A clinic table written as an .xlsx workbook: one right-to-left sheet with typed cells, so a
// spreadsheet program keeps what the CSV export loses when it is opened and saved again
// (the leading zero of a phone, a file number read as a quantity).
#pragma once

#include "desk/core/util/values.h"

#include <QString>
#include <QStringList>

namespace XlsxTable {

// How a column's values are written.
enum class Cell {
    text,     // a string cell, always (names, phones, file and document numbers, codes)
    number,   // a number cell when the value is a finite number (money, quantities)
    date,     // a date cell for "YYYY-MM-DD", shown as such
    dateTime, // a date and time cell for "YYYY-MM-DD HH:MM[:SS]" and ISO stamps
};
[[nodiscard]] Cell cellOf(const QString& column);

// Writes `rows` (every one of `columns`, in order, under a header row of the column names)
// to `path` as the workbook's only sheet, named `sheet`. Texts are always string cells,
// never formulas, whatever they begin with. Throws std::runtime_error when the file cannot
// be written.
void write(const QString& path, const QString& sheet, const QStringList& columns, const Rows& rows);

} // namespace XlsxTable
