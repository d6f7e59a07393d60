// One page of a pull as the server sends it, read once into a json::Tape. Its rows are
// bound to SQLite straight from the page's bytes: a page of 500 rows and their lines is
// never built into objects, which used to cost more than writing the rows.
#pragma once

#include "desk/core/json/json_tape.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

class LocalDb;
struct TableDef;

// A received number as it is stored: an integer when it is whole (below 9e15, where a
// double still holds every integer), else nothing and it is stored as a real.
[[nodiscard]] std::optional<qint64> receivedWhole(double d);

class PulledPage final {
public:
    // Reads a page. False when the text is not one JSON object, or when a string or a
    // number in it is malformed (invalid UTF-8, a bad escape, a number beyond a double):
    // such a page is broken as a whole, as it is for Qt's reader.
    bool read(QByteArray raw);

    // The page without its rows and children: its cursor, where the next page starts and,
    // on the first page, the workspace's context.
    [[nodiscard]] const QJsonObject& head() const { return m_head; }
    // The page's text, for what a parsed object loses (the order of keys).
    [[nodiscard]] const QByteArray& raw() const { return m_raw; }

    // The page's rows of `table`, in the page's order (positions on the tape).
    [[nodiscard]] QList<std::uint32_t> rowsOf(const QString& table) const;

    // Stores the given rows of `def` and the lines of each (child tables), replacing what
    // the workstation holds. A row changed here and not yet pushed keeps its local values:
    // of it only the columns the server computes are stored, and its lines stay.
    void store(LocalDb& db, const TableDef& def, std::span<const std::uint32_t> rows);

    // Rows (ids by table) that this workstation has just pushed: the pull brings them back
    // from the server, usually exactly as they are stored here, and a row that comes back
    // unchanged is left as it is instead of being written again with its search entries.
    void expectEcho(const QHash<QString, QSet<QByteArray>>* pushed) { m_echo = pushed; }

private:
    // A child table's rows by the text of their foreign key, built on first use.
    using Lines = QHash<QByteArray, QList<std::uint32_t>>;
    const Lines& _lines(const QString& child, const QString& fk);
    // How a table's rows are written: its columns' names as the page spells keys, and the
    // one INSERT OR REPLACE over all of them. Made once per table and page, not per piece.
    struct Plan {
        std::vector<std::string> names;
        QString sql;
        mutable QString same; // looks up a stored row equal to a pulled one, made on first use
    };
    const Plan& _plan(const QString& table, bool dirtyColumn);
    static void _sameSql(const TableDef& def, const Plan& plan);
    bool _unchanged(LocalDb& db, const Plan& plan, const std::vector<std::uint32_t>& at);
    QSet<QByteArray> _dirtyAmong(LocalDb& db, const TableDef& def,
                                 std::span<const std::uint32_t> rows,
                                 const std::vector<std::string>& names,
                                 std::vector<std::uint32_t>& at);

    QByteArray m_raw;
    json::Tape m_tape;
    QJsonObject m_head;
    QHash<QString, Lines> m_lines;
    const QHash<QString, QSet<QByteArray>>* m_echo = nullptr;
    std::map<QString, Plan> m_plans; // a map: plans are held by reference while others are made
};
