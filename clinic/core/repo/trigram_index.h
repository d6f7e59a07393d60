// A trigram search index kept beside a table: an fts5 table with the trigram tokenizer,
// the triggers that keep it in step with its table, and the helpers its queries share.
#pragma once

#include "desk/core/db/local_db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace trigram {

struct Index {
    QString table;           // the indexed table
    QString name;            // the fts5 table; its triggers are named after it
    QStringList columns;     // the index's columns
    QString watchedOnUpdate; // the table's columns whose update re-indexes a row: "name, phone"
    // The SQL expressions that give the index's columns from a row of the table, where
    // `row` is "new" inside a trigger or the table's name when the index is first filled.
    std::function<QStringList(const QString& row)> values;
};

// Creates the index and its triggers when missing; it is empty until `fill` has visited
// every row the table held before. Runs inside the caller's transaction.
void create(LocalDb& db, const Index& index);

// Indexes the table's next `rows` rows in rowid order after rowid `after`, skipping those
// the triggers indexed meanwhile, so that each row is indexed once however often a fill is
// interrupted and begun again. Returns the last rowid visited, or none when no row is left
// after `after`. Runs inside the caller's transaction.
[[nodiscard]] std::optional<qint64> fill(LocalDb& db, const Index& index, qint64 after, int rows);

// The steps an index's owner adds to the shared install: `setUp` runs in the creating
// transaction (e.g. a vocabulary table), `finish` runs once every row is indexed, one
// statement per call, and answers true when the last one is made.
struct Steps {
    std::function<bool()> ready;
    std::function<void()> setUp;
    std::function<bool()> finish;
};

// Creates the index; when the table holds at most `rowsAtOnce` rows it is also filled and
// finished now. Answers whether the install is complete; when it is not, `fillStep` calls
// finish it between turns of the event loop.
bool install(LocalDb& db, const Index& index, const Steps& steps, int rowsAtOnce);

// One step of a fill in its own transaction: the next `rows` rows after `after`, or, once
// none is left, one of `steps.finish`. Answers true when the install is complete.
bool fillStep(LocalDb& db, const Index& index, const Steps& steps, qint64& after, int rows);

// Whether the schema holds an object (table, index, trigger) of this name.
[[nodiscard]] bool exists(LocalDb& db, const QString& name);

// `text` as one fts5 phrase, its quotes doubled.
[[nodiscard]] QString phrase(const QString& text);

} // namespace trigram
