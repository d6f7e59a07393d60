// One cell of the clinic's CSV export, made safe for spreadsheet programs.
#pragma once

#include <QString>
#include <QVariant>

// The CSV form of a stored value: quoted when it holds a comma, a quote or a line break.
// A text beginning with =, +, -, @, a tab or a carriage return would be run as a formula by a
// spreadsheet program (and could reach the network or other files), so it gets a leading
// apostrophe, which spreadsheets read as "this is text". Numbers are left as they are: a
// stored number, or a text that is a sign followed by digits only (a negative amount, a phone
// "+963933123456"), which a spreadsheet reads as a number and never as a formula.
[[nodiscard]] QString csvCell(const QVariant& value);

// The export's apostrophe taken off again on import: a cell that is an apostrophe followed by
// what csvCell guards (=, +, -, @, a tab or a carriage return) reads as the text without it,
// so "+963 933 111 222" comes back as written. Any other apostrophe is the cell's own.
[[nodiscard]] QString csvUnguarded(const QString& cell);
