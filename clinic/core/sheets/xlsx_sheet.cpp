// The first sheet of a workbook: libzip opens the archive in memory, QXmlStreamReader reads
// the workbook, its relations, the styles, the shared strings and the sheet.
#include "clinic/core/sheets/xlsx_sheet.h"

#include "clinic/core/repo/clinic.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTime>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <optional>
#include <zip.h>

namespace XlsxSheet {

namespace {

// Parts larger than this are refused rather than read into memory (a sheet of 100,000
// patients is about 20 MB).
constexpr zip_uint64_t kMaxPart = 512ULL * 1024 * 1024;

[[noreturn]] void unreadable(const QString& why) {
    throw ClinicError(QStringLiteral("تعذّرت قراءة ملف Excel: ") + why);
}

struct ZipCloser {
    // The archive is opened read-only, so zip_discard just frees the handle and writes nothing
    // back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// A read-only archive over the caller's bytes. They are not copied, and the 0 passed to
// zip_source_buffer_create leaves freeing them to the caller, so the QByteArray must outlive the
// Archive and stay unchanged. firstSheet() meets this because its parameter lives for the whole
// call.
class Archive final {
public:
    explicit Archive(const QByteArray& bytes) : m_bytes(bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
            // A successful open takes over the source and zip_discard frees it later; only after a
            // failed open is it still ours to free.
            if (!m_zip) zip_source_free(source);
        }
        zip_error_fini(&error);
        if (!m_zip) unreadable(QStringLiteral("الملف ليس مصنّف xlsx سليماً."));
    }

    // The part's bytes, or nullopt when the archive has no such part.
    std::optional<QByteArray> part(const QString& name) const {
        const QByteArray path = name.toUtf8();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(m_zip.get(), path.constData(), 0, &st) != 0) return std::nullopt;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPart)
            unreadable(QStringLiteral("جزء «%1» منه كبير جداً.").arg(name));
        std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen(m_zip.get(), path.constData(), 0));
        if (!f) unreadable(QStringLiteral("جزء «%1» منه تالف.").arg(name));
        QByteArray out(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t got = 0;
        // zip_fread may return fewer bytes than asked for, so reading goes on until the declared
        // size is reached. An early end (0) counts as damage like an error (-1), so the
        // uninitialized tail of the buffer is never handed out. An empty part gives an empty
        // array, not nullopt.
        while (got < zip_int64_t(st.size)) {
            const zip_int64_t n = zip_fread(f.get(), out.data() + got, st.size - zip_uint64_t(got));
            if (n <= 0) unreadable(QStringLiteral("جزء «%1» منه تالف.").arg(name));
            got += n;
        }
        return out;
    }

private:
    const QByteArray& m_bytes;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// Needed after a read loop because atEnd() turns true on malformed XML as well as at the real end;
// without this check a truncated part would pass as a shorter one.
void checkXml(const QXmlStreamReader& xml, const QString& part) {
    if (xml.hasError())
        unreadable(QStringLiteral("جزء «%1» منه ليس XML سليماً (%2).").arg(part, xml.errorString()));
}

// The target of a relation, as a path inside the archive. Targets are relative to the
// folder of the part that names them, or absolute from the archive's root.
QString resolve(const QString& base, const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return target.mid(1);
    // With base "xl", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and "../data/s.xml"
    // gives "data/s.xml". A ".." with nothing left to remove is dropped, so the result cannot
    // climb above the archive's root.
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& p : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
        } else if (p != QLatin1String(".")) {
            parts << p;
        }
    }
    return parts.join(QLatin1Char('/'));
}

// The path of the workbook's first sheet.
QString firstSheetPath(const Archive& zip) {
    const auto book = zip.part(QStringLiteral("xl/workbook.xml"));
    if (!book) unreadable(QStringLiteral("لا مصنّف فيه (xl/workbook.xml)."));
    QString relation;
    {
        QXmlStreamReader xml(*book);
        // Stops at the first <sheet> that carries an id, so the order in the workbook decides, not
        // the sheet's number or file name.
        while (relation.isEmpty() && !xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement() || xml.name() != QLatin1String("sheet")) continue;
            // The relation's id is in the relationships namespace, whatever its prefix.
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id")) relation = a.value().toString();
        }
        checkXml(xml, QStringLiteral("xl/workbook.xml"));
    }
    if (relation.isEmpty()) unreadable(QStringLiteral("لا ورقة في المصنّف."));
    const auto rels = zip.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!rels) unreadable(QStringLiteral("علاقات المصنّف ناقصة."));
    QXmlStreamReader xml(*rels);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
            xml.attributes().value(QLatin1String("Id")) == relation)
            return resolve(QStringLiteral("xl"),
                           xml.attributes().value(QLatin1String("Target")).toString());
    }
    // Reached only when no relation matched. Malformed XML is reported first, since it may be why
    // the entry was not found.
    checkXml(xml, QStringLiteral("xl/_rels/workbook.xml.rels"));
    unreadable(QStringLiteral("الورقة الأولى غير موجودة في المصنّف."));
}

// The text of an <si> or <is> element: its <t> children, and those of its runs <r>, joined;
// the phonetic guides (<rPh>) are not part of the text.
QString stringItem(QXmlStreamReader& xml) {
    QString out;
    // The caller has already read the opening tag, so the depth starts at 1 and the loop ends just
    // after the matching closing tag. On malformed XML the text so far is returned and the
    // caller's checkXml() reports the error.
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("rPh")) phonetic = true;
            if (xml.name() == QLatin1String("t") && !phonetic) {
                out += xml.readElementText();
                // readElementText() has consumed </t>, so the end branch will not see it and the
                // level added above is taken back here.
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
            if (xml.name() == QLatin1String("rPh")) phonetic = false;
        }
    }
    return out;
}

// The strings in file order, since a cell refers to one by its index. An <si> without text must
// still add an entry, or later indexes would shift. A workbook without this part is valid and
// gives an empty list.
QStringList sharedStrings(const Archive& zip) {
    QStringList out;
    const auto part = zip.part(QStringLiteral("xl/sharedStrings.xml"));
    if (!part) return out;
    QXmlStreamReader xml(*part);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("si")) out << stringItem(xml);
    }
    checkXml(xml, QStringLiteral("xl/sharedStrings.xml"));
    return out;
}

// A number format shows a date when its code has a day, month or year outside quoted text,
// escapes and colour or condition brackets ("[h]:mm" counts as a duration, not a date).
bool isDateCode(const QString& code) {
    bool quoted = false;
    for (qsizetype k = 0; k < code.size(); ++k) {
        const QChar ch = code.at(k);
        if (ch == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++k;
        } else if (ch == QLatin1Char('[')) {
            // Skipping the bracket keeps the d of "[Red]0.00" from counting as a day; the loop's
            // ++k then steps past the "]".
            const qsizetype end = code.indexOf(QLatin1Char(']'), k);
            if (end < 0) return false;
            k = end;
        } else if (QStringLiteral("dDyY").contains(ch)) {
            return true;
        } else if ((ch == QLatin1Char('m') || ch == QLatin1Char('M'))) {
            // m is a month unless it follows h or precedes s (minutes).
            const QString before = code.left(k).remove(QLatin1Char(' ')).right(1).toLower();
            if (before != QLatin1String("h") && before != QLatin1String(":")) return true;
        }
    }
    return false;
}

// For each cell style (the s attribute), whether it shows a date.
QList<bool> dateStyles(const Archive& zip) {
    QList<bool> out;
    const auto part = zip.part(QStringLiteral("xl/styles.xml"));
    if (!part) return out;
    // The built-in date formats of the file format.
    QSet<int> dates{14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 30, 36, 45, 46, 47, 50, 57};
    QXmlStreamReader xml(*part);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto attrs = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                const int id = attrs.value(QLatin1String("numFmtId")).toInt();
                // A format declared in the workbook overrides the built-in verdict for the same
                // id, in either direction. The set is consulted as each <xf> arrives, so this
                // relies on the numFmt elements coming before cellXfs.
                if (isDateCode(attrs.value(QLatin1String("formatCode")).toString()))
                    dates.insert(id);
                else
                    dates.remove(id);
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                // The position in this list is what a cell's s attribute names. The <xf> elements
                // of other groups, such as cellStyleXfs, would shift it and are passed over.
                out << dates.contains(attrs.value(QLatin1String("numFmtId")).toInt());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    checkXml(xml, QStringLiteral("xl/styles.xml"));
    return out;
}

// The column (from 0) of a reference such as "AB12"; -1 when there is none.
int columnOf(QStringView ref) {
    // The letters are digits of a base 26 number without a zero: "AB12" goes 1, then 1 * 26 + 2 =
    // 28, and returns 27. Anything past 16384 ("XFD", the format's last column) also gives -1,
    // which bounds both this number and the padding done in firstSheet().
    int col = 0;
    qsizetype k = 0;
    for (; k < ref.size() && ref[k].isLetter(); ++k) {
        col = col * 26 + (ref[k].toUpper().unicode() - 'A' + 1);
        if (col > 16384) return -1;
    }
    return k == 0 ? -1 : col - 1;
}

QString numberText(double v) {
    // Below 1e15 a whole double fits a qint64 and prints without an exponent. Other values get 15
    // significant digits, which hides binary noise: 0.30000000000000004 reads "0.3".
    if (std::floor(v) == v && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// A serial number of the 1900 date system (day 1 is 1900-01-01; day 60, the 29 February
// 1900 that never was, is a known quirk kept by every spreadsheet program).
QString dateText(double serial) {
    // A value outside the calendar stays a number: below 1 there is no day, as in 0.5, and 2958465
    // is 9999-12-31.
    if (serial < 1 || serial > 2958465) return numberText(serial);
    auto days = qint64(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * 86400.0);
    // Rounding can reach a full day: 45000.999999 gives 86400 seconds, which becomes midnight of
    // the next day. QTime would otherwise wrap to 00:00 on the same day.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // From 60 on, one day is taken off for the 29 February that never was: 59 and 60 both give
    // 1900-02-28, 61 gives 1900-03-01, and 45000.5 ends as "2023-03-15 12:00".
    const QDate date = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
    if (seconds == 0) return date.toString(Qt::ISODate);
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    return date.toString(Qt::ISODate) + QLatin1Char(' ') +
           time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
}

// Turns the raw parts of one cell into its text. It holds references, so both lists must live as
// long as it does; firstSheet() declares them before it.
struct CellReader {
    const QStringList& strings;
    const QList<bool>& dates;

    QString text(const QString& type, int style, const QString& value, const QString& inline_) {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int at = value.toInt(&ok);
            // An index with no string means the workbook contradicts itself, so the whole read is
            // refused rather than the cell left blank.
            if (!ok || at < 0 || at >= strings.size())
                unreadable(QStringLiteral("خلية تشير إلى نص غير موجود."));
            return strings[at];
        }
        if (type == QLatin1String("inlineStr")) return inline_;
        if (type == QLatin1String("str") || type == QLatin1String("e")) return value;
        if (type == QLatin1String("b")) return value == QLatin1String("1") ? "TRUE" : "FALSE";
        if (value.isEmpty()) return {};
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok) return value;
        if (style >= 0 && style < dates.size() && dates[style]) return dateText(v);
        return numberText(v);
    }
};

} // namespace

bool looksLikeWorkbook(const QByteArray& bytes) {
    return bytes.startsWith("PK\x03\x04");
}

QList<Line> firstSheet(const QByteArray& bytes) {
    const Archive zip(bytes);
    const QString path = firstSheetPath(zip);
    const QStringList strings = sharedStrings(zip);
    const QList<bool> dates = dateStyles(zip);
    const auto sheet = zip.part(path);
    if (!sheet) unreadable(QStringLiteral("الورقة الأولى غير موجودة في المصنّف."));
    CellReader cells{strings, dates};

    QList<Line> out;
    QXmlStreamReader xml(*sheet);
    Line line;
    int nextRow = 1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a usable number follows the one before it: after row 7 it is 8.
            // Replacing the line also clears the previous row's cells.
            line = Line{ok && r > 0 ? r : nextRow, {}};
            nextRow = line.row + 1;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            if (!line.cells.isEmpty()) out << line;
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c")) {
            const auto attrs = xml.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            bool styled = false;
            const int style = attrs.value(QLatin1String("s")).toInt(&styled);
            int col = columnOf(attrs.value(QLatin1String("r")));
            if (col < 0) col = int(line.cells.size());
            QString value, inlineText;
            int depth = 1;
            // Walks to the closing </c>. The v and is branches consume their own closing tags, so
            // only other elements, such as a formula's <f>, change the depth; the formula's text
            // is passed over and its cached <v> is kept.
            while (depth > 0 && !xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == QLatin1String("v")) {
                        value = xml.readElementText();
                    } else if (xml.name() == QLatin1String("is")) {
                        inlineText = stringItem(xml);
                    } else {
                        ++depth;
                    }
                } else if (xml.isEndElement()) {
                    --depth;
                }
            }
            const QString text = cells.text(type, styled ? style : 0, value, inlineText);
            // Blank cells are not stored, so a row of merely styled cells stays empty and is left
            // out at its closing tag.
            if (text.isEmpty()) continue;
            // After A1 and then D1 the line has 1 cell and col is 3, so two empty strings go in
            // before the text. When the column already has an entry, the else branch replaces it
            // with the later text.
            while (line.cells.size() < col)
                line.cells << QString();
            if (line.cells.size() == col)
                line.cells << text;
            else
                line.cells[col] = text;
        }
    }
    // Checked before returning, so rows read ahead of a break in the XML are thrown away, not
    // returned as a whole sheet.
    checkXml(xml, path);
    return out;
}

} // namespace XlsxSheet
