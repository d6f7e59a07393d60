// Reading a patients file: decoding, the delimiter, RFC 4180 records with their line numbers,
// the header's columns, and each row through the editor's rules.
#include "clinic/core/repo/patient_import.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/csv_cell.h"
#include "clinic/core/sheets/xlsx_sheet.h"
#include "desk/core/util/text.h"

#include <QHash>
#include <QStringDecoder>
#include <algorithm>

namespace PatientImport {

namespace {

const QStringList kColumns{"name",       "phone",       "birth_date", "gender", "allergies",
                           "conditions", "medications", "address",    "notes"};

[[noreturn]] void refuseEncoding(int line) {
    throw ClinicError(QStringLiteral("السطر %1 ليس بترميز UTF-8 ولا UTF-16. احفظ الملف من برنامج "
                                     "الجداول بصيغة CSV UTF-8.")
                          .arg(line));
}

// The first line (from 1) that a UTF-8 decoder refuses.
int badUtf8Line(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(lines[k]);
        if (decoder.hasError()) return int(k) + 1;
    }
    return 1;
}

// The text of the file; its encoding is written to `encoding`. Without a byte-order mark the
// file must be valid UTF-8: a Latin-1 or Windows-1256 file would otherwise be stored with
// replacement characters.
QString decode(const QByteArray& bytes, QString& encoding) {
    if (bytes.startsWith(QByteArrayLiteral("\xFF\xFE\x00\x00")) ||
        bytes.startsWith(QByteArrayLiteral("\x00\x00\xFE\xFF")))
        refuseEncoding(1); // UTF-32
    QStringDecoder::Encoding which = QStringDecoder::Utf8;
    qsizetype skip = 0;
    encoding = QStringLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE")) {
        which = QStringDecoder::Utf16LE;
        encoding = QStringLiteral("UTF-16LE");
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        which = QStringDecoder::Utf16BE;
        encoding = QStringLiteral("UTF-16BE");
        skip = 2;
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    const QByteArray body = bytes.mid(skip);
    // Stateless: a sequence cut short at the end is an error too, not input still to come.
    QStringDecoder decoder(which, QStringDecoder::Flag::ConvertInitialBom |
                                      QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError()) {
        if (which == QStringDecoder::Utf8) refuseEncoding(badUtf8Line(body));
        // UTF-16: the line of the first character that did not decode.
        refuseEncoding(int(text.left(text.indexOf(QChar::ReplacementCharacter)).count(u'\n')) + 1);
    }
    // UTF-16 without its mark decodes as UTF-8 with a NUL beside every Latin letter.
    const QString header = text.left(text.indexOf(QLatin1Char('\n')));
    if (header.contains(QChar(u'\0'))) refuseEncoding(1);
    return text;
}

// The delimiter the header line uses most outside quotes: comma, semicolon or tab (in that
// order when they tie; a one-column header is read with commas).
QChar delimiterOf(const QString& text) {
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"')) quoted = !quoted;
        if (quoted) continue;
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) break;
        comma += ch == QLatin1Char(',');
        semicolon += ch == QLatin1Char(';');
        tab += ch == QLatin1Char('\t');
    }
    if (semicolon > comma && semicolon >= tab) return QLatin1Char(';');
    if (tab > comma && tab > semicolon) return QLatin1Char('\t');
    return QLatin1Char(',');
}

struct Record {
    int line = 0;
    QStringList cells;
    bool unterminated = false;
};

// RFC 4180 records: a field that starts with a quote may hold the delimiter, doubled quotes
// and line breaks (CR LF, LF or CR, kept as LF); a quote inside an unquoted field is text.
// A quote that never closes (or whose closing is followed by more text) spoils only its own
// record: reading starts again on the line after the one it opened on, instead of swallowing
// the rest of the file into one field.
QList<Record> records(const QString& text, QChar delimiter) {
    QList<Record> out;
    const qsizetype n = text.size();
    qsizetype k = 0;
    int line = 1;
    // Moves past the line break at k (CR LF counts once).
    const auto pastBreak = [&] {
        if (text.at(k) == QLatin1Char('\r') && k + 1 < n && text.at(k + 1) == QLatin1Char('\n'))
            ++k;
        ++k;
        ++line;
    };
    const auto isBreak = [](QChar ch) {
        return ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
    };
    while (k < n) {
        Record r{line, {}, false};
        QString field;
        bool quoted = false, fieldStart = true;
        qsizetype quoteAt = 0;
        int quoteLine = 0;
        while (k < n) {
            const QChar ch = text.at(k);
            if (quoted) {
                if (ch == QLatin1Char('"')) {
                    if (k + 1 < n && text.at(k + 1) == QLatin1Char('"')) {
                        field += ch;
                        k += 2;
                        continue;
                    }
                    // A closing quote ends its field. Text right after it means the quote
                    // did not close this field but an earlier one was left open.
                    if (k + 1 < n && text.at(k + 1) != delimiter && !isBreak(text.at(k + 1))) break;
                    quoted = false;
                    ++k;
                } else if (isBreak(ch)) {
                    field += QLatin1Char('\n');
                    pastBreak();
                } else {
                    field += ch;
                    ++k;
                }
                continue;
            }
            if (isBreak(ch)) {
                pastBreak();
                break;
            }
            if (ch == QLatin1Char('"') && fieldStart) {
                quoted = true;
                quoteAt = k;
                quoteLine = line;
            } else if (ch == delimiter) {
                r.cells << field;
                field.clear();
                fieldStart = true;
                ++k;
                continue;
            } else {
                field += ch;
            }
            fieldStart = false;
            ++k;
        }
        if (quoted) {
            r.cells.clear();
            r.unterminated = true;
            out << r;
            k = quoteAt;
            line = quoteLine;
            while (k < n && !isBreak(text.at(k)))
                ++k;
            if (k < n) pastBreak();
            continue;
        }
        r.cells << field;
        out << r;
    }
    return out;
}

// The rows of a workbook's first sheet as records, its row numbers as their lines.
QList<Record> sheetRecords(const QByteArray& bytes) {
    QList<Record> out;
    for (XlsxSheet::Line& line : XlsxSheet::firstSheet(bytes))
        out.append({line.row, std::move(line.cells), false});
    return out;
}

} // namespace

std::optional<QString> restoredPhone(const QString& cell, const QString& dialCode) {
    struct Country {
        const char* dialCode;
        QChar first; // how its mobile numbers begin after the zero
        int digits;  // their digits without the zero
    };
    static const Country kCountries[] = {{"963", u'9', 9}, {"970", u'5', 9}};
    const QString digits = util::latinDigits(cell.trimmed());
    for (const Country& c : kCountries) {
        if (dialCode != QLatin1String(c.dialCode)) continue;
        if (digits.size() != c.digits || digits.front() != c.first) return std::nullopt;
        for (const QChar ch : digits)
            if (ch < u'0' || ch > u'9') return std::nullopt;
        return QLatin1Char('0') + digits;
    }
    return std::nullopt;
}

Result read(const QByteArray& bytes, std::optional<QDate> today, const QString& dialCode) {
    Result result;
    QList<Record> rows;
    if (XlsxSheet::looksLikeWorkbook(bytes)) {
        result.format = QStringLiteral("xlsx");
        rows = sheetRecords(bytes);
    } else {
        result.format = QStringLiteral("csv");
        const QString text = decode(bytes, result.encoding);
        result.delimiter = delimiterOf(text);
        rows = records(text, result.delimiter);
    }
    const QString unterminated = QStringLiteral("علامة تنصيص (\") لم تُغلق أو في غير مكانها.");
    if (rows.isEmpty()) throw ClinicError(QStringLiteral("الملف فارغ: لا سطر عناوين فيه."));
    if (rows.first().unterminated) throw ClinicError(QStringLiteral("السطر 1: ") + unterminated);

    // Column index -> editor key. A key named twice would leave one of the two columns
    // silently unread, so the file is refused.
    QHash<int, QString> columns;
    const QStringList header = rows.first().cells;
    for (int k = 0; k < header.size(); ++k) {
        QString name = header[k].trimmed().toLower();
        if (name == QLatin1String("birth")) name = QStringLiteral("birth_date");
        if (!kColumns.contains(name)) continue;
        if (std::find(columns.cbegin(), columns.cend(), name) != columns.cend())
            throw ClinicError(QStringLiteral("السطر %1: العمود «%2» مكرر في العناوين.")
                                  .arg(rows.first().line)
                                  .arg(name));
        columns.insert(k, name);
    }
    if (std::find(columns.cbegin(), columns.cend(), QStringLiteral("name")) == columns.cend())
        throw ClinicError(
            QStringLiteral("السطر %1: لا عمود «name» (الاسم) في العناوين.").arg(rows.first().line));

    for (qsizetype r = 1; r < rows.size(); ++r) {
        const Record& row = rows[r];
        if (row.unterminated) {
            result.refused.append({row.line, unterminated});
            continue;
        }
        const bool blank = std::all_of(row.cells.cbegin(), row.cells.cend(),
                                       [](const QString& c) { return c.trimmed().isEmpty(); });
        if (blank) continue;
        Row input;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            input.insert(it.value(), csvUnguarded(row.cells.value(it.key())));
        bool restored = false;
        if (const auto phone =
                restoredPhone(util::s(input.value(QStringLiteral("phone"))), dialCode)) {
            input.insert(QStringLiteral("phone"), *phone);
            restored = true;
        }
        try {
            result.valid.append({row.line, Clinic::patientValues(input, today)});
            result.restoredPhones += restored ? 1 : 0;
        } catch (const ClinicError& e) {
            result.refused.append({row.line, e.message()});
        }
    }
    return result;
}

} // namespace PatientImport
