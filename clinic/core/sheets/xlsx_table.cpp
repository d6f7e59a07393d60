// Writing a table as an .xlsx workbook through libxlsxwriter.
#include "clinic/core/sheets/xlsx_table.h"

#include "desk/core/schema/schema.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <xlsxwriter.h>

namespace XlsxTable {

namespace {

// Numbers that name something rather than count it: a spreadsheet must not sum them,
// strip their zeros or show them as 1.2E+9.
const QStringList kIdentifiers{"file_no", "number", "queue_no", "phone", "tooth", "code"};

// Dates without a time of day.
const QStringList kDates{"birth_date", "lmp", "edd", "rest_from"};

[[noreturn]] void fail(const QString& path, lxw_error e) {
    throw std::runtime_error(QStringLiteral("cannot write %1: %2")
                                 .arg(path, QString::fromUtf8(lxw_strerror(e)))
                                 .toStdString());
}

// Frees the workbook when an exception leaves write() early. workbook_close() is also what writes
// the file, but at that point only under the ".part" name, which the next write to the same path
// removes.
struct BookCloser {
    void operator()(lxw_workbook* book) const {
        if (book) workbook_close(book);
    }
};

// No result means the value is written as a string instead, so a day the calendar does not have,
// such as "2023-02-30", reaches the sheet unchanged.
std::optional<lxw_datetime> dateOf(const QString& text) {
    static const QRegularExpression day(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = day.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Spreadsheets count days from 1900; earlier dates stay text.
    if (!d.isValid() || d.year() < 1900) return std::nullopt;
    return lxw_datetime{d.year(), d.month(), d.day(), 0, 0, 0};
}

// Accepts "2024-03-05 14:07", seconds with a fraction, and the ISO "T" and "Z"; the clock digits
// are written as they stand, without a zone conversion. Other forms, such as a plain date or an
// offset like "+03:00", do not match and stay text.
std::optional<lxw_datetime> dateTimeOf(const QString& text) {
    static const QRegularExpression stamp(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2})(?::(\\d{2}(?:\\.\\d+)?))?(Z)?$"));
    const auto m = stamp.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).toInt(), minute = m.captured(5).toInt();
    const double sec = m.captured(6).isEmpty() ? 0 : m.captured(6).toDouble();
    if (!d.isValid() || d.year() < 1900 || hour > 23 || minute > 59 || sec >= 60)
        return std::nullopt;
    return lxw_datetime{d.year(), d.month(), d.day(), hour, minute, sec};
}

} // namespace

// The order of the tests matters: identifiers come first, so a column that Schema::isNumeric()
// also accepts still keeps its leading zeros ("007" stays "007"). A name that fits no rule is
// text, the kind that converts nothing.
Cell cellOf(const QString& column) {
    if (kIdentifiers.contains(column)) return Cell::text;
    if (kDates.contains(column) || column.endsWith(QLatin1String("_on"))) return Cell::date;
    if (column.endsWith(QLatin1String("_at")) || column == QLatin1String("starts_at") ||
        column == QLatin1String("ends_at"))
        return Cell::dateTime;
    if (Schema::isNumeric(column)) return Cell::number;
    return Cell::text;
}

void write(const QString& path, const QString& sheet, const QStringList& columns,
           const Rows& rows) {
    // The workbook is written beside its place and moved there once complete, as the CSV
    // files are, so an interrupted export never leaves half a workbook under the real name.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    const QByteArray file = QFile::encodeName(partial);
    // Rows go straight to disk in order instead of all being held in memory.
    QTemporaryDir scratch;
    // The temporary directory is needed until the workbook is closed. scratch and scratchName are
    // declared before book and so destroyed after it, also when an exception unwinds; keep that
    // order.
    const QByteArray scratchName = QFile::encodeName(scratch.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.isValid() ? const_cast<char*>(scratchName.constData()) : nullptr;
    options.use_zip64 = LXW_TRUE;
    std::unique_ptr<lxw_workbook, BookCloser> book(workbook_new_opt(file.constData(), &options));
    if (!book) fail(path, LXW_ERROR_CREATING_XLSX_FILE);
    const QByteArray sheetName = sheet.left(31).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheetName.constData());
    if (!ws) fail(path, LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED);
    worksheet_right_to_left(ws);
    worksheet_freeze_panes(ws, 1, 0);

    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    lxw_format* asText = workbook_add_format(book.get());
    format_set_num_format(asText, "@");
    lxw_format* asDate = workbook_add_format(book.get());
    format_set_num_format(asDate, "yyyy-mm-dd");
    lxw_format* asDateTime = workbook_add_format(book.get());
    format_set_num_format(asDateTime, "yyyy-mm-dd hh:mm:ss");

    QList<Cell> kinds;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        kinds << cellOf(columns[c]);
        const QByteArray name = columns[c].toUtf8();
        const auto col = lxw_col_t(c);
        if (const lxw_error e = worksheet_write_string(ws, 0, col, name.constData(), header))
            fail(path, e);
        const double width = kinds.last() == Cell::dateTime ? 20 : 14;
        // The column's format also covers cells left blank, so a phone typed there later keeps its
        // leading zero. Width 20 holds the 19 characters of "yyyy-mm-dd hh:mm:ss".
        worksheet_set_column(ws, col, col, width, kinds.last() == Cell::text ? asText : nullptr);
    }
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // Row 0 is the header. In constant memory mode a row is flushed when a later one begins,
        // so rows must be written from the top down with no return to an earlier one.
        const auto row = lxw_row_t(r + 1);
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QVariant value = rows[r].value(columns[c]);
            if (value.isNull()) continue;
            const auto col = lxw_col_t(c);
            const QString text = util::s(value);
            lxw_error e = LXW_NO_ERROR;
            std::optional<lxw_datetime> when;
            bool isNumber = false;
            double number = 0;
            switch (kinds[c]) {
            case Cell::number:
                number = text.toDouble(&isNumber);
                isNumber = isNumber && std::isfinite(number);
                break;
            case Cell::date:
                when = dateOf(text);
                break;
            case Cell::dateTime:
                when = dateTimeOf(text);
                break;
            case Cell::text:
                break;
            }
            if (isNumber) {
                e = worksheet_write_number(ws, row, col, number, nullptr);
            } else if (when) {
                e = worksheet_write_datetime(ws, row, col, &*when,
                                             kinds[c] == Cell::date ? asDate : asDateTime);
            } else {
                // Text columns end here, and so do values that did not parse as their column's
                // kind: "n/a" in a number column is written as text, not dropped.
                const QByteArray utf8 = text.toUtf8();
                e = worksheet_write_string(ws, row, col, utf8.constData(), asText);
            }
            if (e) fail(path, e);
        }
    }
    // workbook_close() frees the workbook even when it fails, so ownership is given up first;
    // otherwise book would close it a second time.
    lxw_workbook* done = book.release();
    if (const lxw_error e = workbook_close(done)) {
        QFile::remove(partial);
        fail(path, e);
    }
    // QFile::rename() does not replace an existing file, so the old workbook has to go first, and
    // it goes only once the new one is complete.
    QFile::remove(path);
    if (!QFile::rename(partial, path)) {
        QFile::remove(partial);
        throw std::runtime_error(("cannot write " + path).toStdString());
    }
}

} // namespace XlsxTable
