// Reading the first sheet of an .xlsx workbook (a zip of XML parts) as rows of cell texts,
// for the patients import: shared and inline strings, numbers, booleans, the cached values of
// formulas, and numbers styled as dates turned back into dates.
#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace XlsxSheet {

struct Line {
    int row = 0; // the sheet's row number, from 1
    QStringList cells;
};

// True when the bytes begin like a zip archive (every .xlsx workbook does).
[[nodiscard]] bool looksLikeWorkbook(const QByteArray& bytes);

// The rows of the workbook's first sheet, in order; rows without cells are left out, and
// cells missing inside a row read as "". A date cell reads "YYYY-MM-DD" (with " HH:MM" or
// " HH:MM:SS" when it has a time of day), a whole number without its ".0", other numbers in
// their shortest exact form. Throws ClinicError with the Arabic reason when the file is not a
// workbook that can be read.
[[nodiscard]] QList<Line> firstSheet(const QByteArray& bytes);

} // namespace XlsxSheet
