// The synchronised tables of both product kinds, their columns, children and the
// column typing rule, and the row rules the workstation and the server both apply (numbers
// people see, money decimals). Everything that needs a table or column name takes it from here.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

struct TableDef {
    QString name;
    QStringList columns;                     // always begins with "id", "workspace_id"
    QList<QPair<QString, QString>> children; // child table -> its foreign key to this table
    QStringList serverOwned;                 // columns the server computes

    [[nodiscard]] bool has(const QString& column) const { return columns.contains(column); }
    [[nodiscard]] bool softDeletes() const { return has(QStringLiteral("deleted_at")); }
};

namespace Schema {

// The clinic tables in push and pull order.
const QList<TableDef>& forKind();
// The sibling pharmacy product's tables; only searched by table().
const QList<TableDef>& pharmacy();

// The table with that name, pharmacy list first, then clinic; nullptr if none.
const TableDef* table(const QString& name);
// Child-table columns if `name` is a child table, else the table's columns, else empty.
QStringList columnsOf(const QString& name);
// Whether `name` is a child table of either kind.
bool isChild(const QString& name);
// The parent table and foreign key of a child table of the clinic kind (empty if none).
QPair<QString, QString> parentOf(const QString& child);

// "NUMERIC" for columns of the numeric set, else "TEXT".
QString type(const QString& column);
bool isNumeric(const QString& column);

// The extra index entries, "table (column)", in creation order.
const QStringList& extraIndexes();

// A column holding a number people see (a patient's file, an invoice, a prescription): it
// stays unique per workspace, and the server renumbers a row whose number another
// workstation already used. `label` names the record in messages ("ملف مريض"). A number
// counted afresh each day (the waiting queue) names the column of the instant whose local
// day it belongs to in `day`; it is unique within that day only.
struct Numbered {
    QString column;
    QString label;
    QString day;
};
// The numbered column of the table, or nullopt when it has none.
std::optional<Numbered> numbered(const QString& table);
// Numbers people see are whole numbers from 1 to this: exact as a JSON number (below 2^53)
// and far above what a clinic reaches.
inline constexpr qint64 kMaxNumber = 999'999'999'999;

// The columns of a table that the server merges group by group when two workstations
// changed the same row offline: a group one side changed and the other did not is taken
// from the side that changed it. Empty for tables whose rows are kept or replaced whole.
const QList<QStringList>& mergedGroups(const QString& table);

// Decimals of money amounts in the currency: none for SYP, IQD and LBP, three for the
// currencies ISO 4217 divides into thousandths (JOD, KWD, BHD, OMR, TND, LYD), else 2.
int moneyDecimals(const QString& currency);
// `value` rounded to the currency's decimals, halves away from zero, as its decimal form
// reads: the one rounding of money on the workstation and on the server.
[[nodiscard]] double roundMoney(double value, const QString& currency);

} // namespace Schema
