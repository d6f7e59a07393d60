// The versions a push names and the conflicts its answer reports.
#include "desk/core/desk/sync_conflicts.h"

#include "desk/core/db/local_db.h"
#include "desk/core/desk/pulled_page.h"
#include "desk/core/desk/sync_labels.h"
#include "desk/core/desk/sync_log.h"
#include "desk/core/schema/schema.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <span>

namespace SyncConflicts {

namespace {

// Has Qt escape the string by writing it as an array of one element, then cuts off the two
// brackets: ["a"] becomes "a" with its quotes kept.
QByteArray quoted(const QString& s) {
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

QString text(const QJsonValue& v) {
    return util::s(v.toVariant());
}

// The name of the patient a row belongs to, or "".
QString whose(LocalDb& db, const QString& table, const QString& id) {
    // Table names are joined into the SQL below, so only a name the schema knows gets that far. A
    // table without "patient_id", or a row that isn't found, gives "".
    const TableDef* def = Schema::table(table);
    if (!def || !Schema::table(QStringLiteral("cl_patients"))) return {};
    std::optional<Row> found;
    if (table == QLatin1String("cl_patients"))
        found = db.one(QStringLiteral("SELECT name FROM cl_patients WHERE id = ?"), {id});
    else if (def->has(QStringLiteral("patient_id")))
        found = db.one(QStringLiteral("SELECT p.name FROM ") + table +
                           QStringLiteral(" t JOIN cl_patients p ON p.id = t.patient_id "
                                          "WHERE t.id = ?"),
                       {id});
    return found ? util::s(found->value(QStringLiteral("name"))) : QString();
}

} // namespace

// Turns the table's _seen entries into finished JSON text by row id, so that add() only has to
// look them up and join them.
void Seen::load(LocalDb& db, const QString& table) {
    QHash<QString, QByteArray>& entries = m_read[table];
    for (const Row& r :
         db.q(QStringLiteral("SELECT row_id, stamp, base FROM _seen WHERE table_name = ?"),
              {table})) {
        QByteArray entry = "{\"at\":" + quoted(util::s(r.value(QStringLiteral("stamp"))));
        const QString base = util::s(r.value(QStringLiteral("base")));
        // The base is stored as JSON text already and goes in unquoted, as in
        // {"at":"…","base":{"c":1}}. An empty or null base leaves the member out.
        if (!base.isEmpty()) entry += ",\"base\":" + base.toUtf8();
        entries.insert(util::s(r.value(QStringLiteral("row_id"))), entry + '}');
    }
}

// Picks one loaded entry for the object. load() must have run for the table first; a table not
// loaded or a row without an entry adds nothing. Each call appends, so a row should be added once.
void Seen::add(const QString& table, const QString& id) {
    const auto entries = m_read.constFind(table);
    if (entries == m_read.cend()) return;
    const auto entry = entries->constFind(id);
    if (entry == entries->cend()) return;
    const QByteArray member = quoted(id) + ':' + *entry;
    for (auto& [name, members] : m_tables)
        if (name == table) {
            // A table is listed only with its first member, so a comma is always due here.
            members += ',' + member;
            return;
        }
    m_tables.append({table, member});
}

// Joins the picked entries as {"table":{"id":{…}}}, or {} when none was added. A size above 1
// means a table already follows the opening brace.
QByteArray Seen::object() const {
    QByteArray out = "{";
    for (const auto& [name, members] : m_tables) {
        if (out.size() > 1) out += ',';
        out += quoted(name) + ":{" + members + '}';
    }
    return out + '}';
}

// Notes the row's id, its "updated_at" and the values of the columns in the table's merged groups.
// For a table without such groups the base stays empty, which keep() stores as NULL.
Version sentVersion(const QString& table, const Row& row) {
    Version v{table,
              util::s(row.value(QStringLiteral("id"))),
              util::s(row.value(QStringLiteral("updated_at"))),
              {}};
    QJsonObject base;
    for (const QStringList& group : Schema::mergedGroups(table))
        for (const QString& c : group) {
            // A NULL read from the database is a null value of a type; JSON has it as null.
            const QVariant value = row.value(c);
            base.insert(c, value.isNull() ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue::fromVariant(value));
        }
    if (!base.isEmpty())
        v.base = QString::fromUtf8(QJsonDocument(base).toJson(QJsonDocument::Compact));
    return v;
}

// Puts a changed number into the base already noted. A version without a base parses to an empty
// object, and it is left alone like one whose base lacks the column; a column held as null does
// take the number.
void renumber(Version& version, const QString& column, qint64 number) {
    QJsonObject base = QJsonDocument::fromJson(version.base.toUtf8()).object();
    if (!base.contains(column)) return;
    base.insert(column, number);
    version.base = QString::fromUtf8(QJsonDocument(base).toJson(QJsonDocument::Compact));
}

// Records the given versions for rows that are still dirty, then drops the entries whose row is
// clean or gone. The INSERT takes its id from the row itself, so a row deleted or cleaned
// meanwhile gets no entry. Table names are joined into the SQL and must come from the schema.
void keep(LocalDb& db, const QList<Version>& editedSince) {
    for (const Version& v : editedSince) {
        // Without a stamp there is no version to name.
        if (v.stamp.isEmpty()) continue;
        db.exec(QStringLiteral("INSERT OR REPLACE INTO _seen (table_name, row_id, stamp, base) "
                               "SELECT ?, id, ?, ? FROM ") +
                    v.table + QStringLiteral(" WHERE id = ? AND _dirty > 0"),
                {v.table, v.stamp, v.base.isEmpty() ? QVariant() : QVariant(v.base), v.id});
    }
    // Entries are few (rows edited after they came from the server), where the rows
    // waiting for the push may be a whole imported clinic: the entries are walked, each row
    // looked up by its id, rather than every waiting row listed at every round of a push.
    for (const TableDef& t : Schema::forKind())
        db.exec(QStringLiteral("DELETE FROM _seen WHERE table_name = ? AND NOT EXISTS (SELECT 1 "
                               "FROM ") +
                    t.name + QStringLiteral(" r WHERE r.id = _seen.row_id AND r._dirty > 0)"),
                {t.name});
}

// Lists, as "table/id", the conflicts that bring a row to store here; those reported without one
// are left out.
QSet<QString> replaced(const QJsonArray& conflicts) {
    QSet<QString> out;
    for (const QJsonValue& v : conflicts) {
        const QJsonObject c = v.toObject();
        if (c.value(QStringLiteral("row")).isObject())
            out.insert(text(c.value(QStringLiteral("table"))) + QLatin1Char('/') +
                       text(c.value(QStringLiteral("id"))));
    }
    return out;
}

// Logs the conflicts and stores the rows they bring. Returns true only once those rows have gone
// through the store step, and false when there are none or the page can't be read.
bool settle(LocalDb& db, SyncLog& log, const QJsonArray& conflicts) {
    QJsonObject rows;
    QJsonObject children;
    for (const QJsonValue& v : conflicts) {
        const QJsonObject c = v.toObject();
        const QString table = text(c.value(QStringLiteral("table")));
        const QString id = text(c.value(QStringLiteral("id")));
        // A table the schema doesn't know is neither logged nor stored.
        if (!Schema::table(table)) continue;
        // Logged before the check for a row, so a conflict that brings none still shows. The
        // patient's name is read before the rows below are stored and is the one held here until
        // then.
        log.add(QStringLiteral("conflict"),
                SyncLabels::conflict(table, text(c.value(QStringLiteral("kept"))),
                                     whose(db, table, id)),
                table, id);
        if (!c.value(QStringLiteral("row")).isObject()) continue;
        // Qt's JSON containers hand out copies, so the list is taken out, extended and put back.
        QJsonArray list = rows.value(table).toArray();
        list.append(c.value(QStringLiteral("row")));
        rows.insert(table, list);
        // Children are gathered by key across all conflicts: two conflicts with 2 and 3 lines
        // under one key give a single list of 5.
        const QJsonObject kids = c.value(QStringLiteral("children")).toObject();
        for (auto it = kids.begin(); it != kids.end(); ++it) {
            QJsonArray lines = children.value(it.key()).toArray();
            for (const QJsonValue& line : it->toArray())
                lines.append(line);
            children.insert(it.key(), lines);
        }
    }
    if (rows.isEmpty()) return false;
    // The kept rows are stored as a pulled page would be: a copy changed here again since
    // the push keeps its local edit, which goes with the next push.
    PulledPage page;
    const QJsonObject body{{QStringLiteral("rows"), rows}, {QStringLiteral("children"), children}};
    if (!page.read(QJsonDocument(body).toJson(QJsonDocument::Compact))) return false;
    // Rows are stored in the schema's table order, not the order in which the conflicts came, and
    // within a single db.tx call.
    db.tx([&](LocalDb::Tx&) {
        for (const TableDef& t : Schema::forKind()) {
            const QList<std::uint32_t> list = page.rowsOf(t.name);
            if (!list.isEmpty())
                page.store(db, t, std::span<const std::uint32_t>(list.constData(), list.size()));
        }
    });
    return true;
}

} // namespace SyncConflicts
