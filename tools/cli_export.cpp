// quorvel-desk export DIR: one CSV per clinic table (children included), every column,
// deleted rows with their deleted_at, UTF-8 with a byte-order mark so that spreadsheet
// programs show Arabic correctly, and texts that would run as formulas neutralised (csvCell);
// beside each CSV the same table as an .xlsx workbook with typed cells (XlsxTable), which a
// spreadsheet program opens and saves again without turning phones into numbers.
#include "clinic/core/repo/csv_cell.h"
#include "clinic/core/sheets/xlsx_table.h"
#include "desk_cli.h"

#include "desk/core/db/local_db.h"
#include "desk/core/schema/schema.h"

#include <QDir>
#include <QSaveFile>

namespace cli {

namespace {

// Writes `table` to dir/table.csv and dir/table.xlsx; answers the row count.
qsizetype writeTable(LocalDb& db, const QDir& dir, const QString& table) {
    const QStringList columns = Schema::columnsOf(table);
    const Rows rows = db.q(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                           QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
    QString out = QString(QChar(0xFEFF)) + columns.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const Row& r : rows) {
        QStringList cells;
        for (const QString& c : columns)
            cells << csvCell(r.value(c));
        out += cells.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QSaveFile file(dir.filePath(table + QStringLiteral(".csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("cannot write " + file.fileName()).toStdString());
    XlsxTable::write(dir.filePath(table + QStringLiteral(".xlsx")), table, columns, rows);
    return rows.size();
}

} // namespace

int exportTables(Context& c, const QStringList& args) {
    Parser p(QStringLiteral("export DIR"), {}, QStringLiteral("DIR"));
    if (!p.parse(args, 1, 1)) return p.fail();
    QDir dir(p.positional().first());
    if (!dir.mkpath(QStringLiteral(".")))
        return p.fail(QStringLiteral("cannot create ") + dir.path());
    QJsonObject counts;
    LocalDb& db = c.desk.db();
    // One read transaction, so that every file shows the same moment.
    db.batch([&](LocalDb::Tx&) {
        for (const TableDef& t : Schema::forKind()) {
            counts.insert(t.name, writeTable(db, dir, t.name));
            for (const auto& child : t.children)
                counts.insert(child.first, writeTable(db, dir, child.first));
        }
    });
    print(QJsonObject{{"dir", dir.absolutePath()}, {"tables", counts}});
    return 0;
}

} // namespace cli
