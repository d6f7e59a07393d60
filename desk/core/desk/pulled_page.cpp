// A pulled page on a tape: rows located by their members' byte ranges and bound to SQLite
// as they stand in the page, with the same stored values Qt's reader gave.
#include "desk/core/desk/pulled_page.h"

#include "desk/core/db/local_db.h"
#include "desk/core/schema/schema.h"
#include "desk/core/util/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using json::Kind;

QByteArray view(std::string_view s) {
    return QByteArray::fromRawData(s.data(), qsizetype(s.size()));
}

// A number written without fraction or exponent in at most 15 digits: whole, and within
// the range receivedWhole() stores as an integer.
std::optional<qint64> shortInteger(const json::Node& n, std::string_view s) {
    if (!n.integer || s.size() - (s.front() == '-' ? 1 : 0) > 15) return std::nullopt;
    long long v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// A value as Qt's reader gives it, for the rare value that is not plain text.
QJsonValue valueOf(const json::Tape& t, std::uint32_t i) {
    if (i == 0) return QJsonValue(QJsonValue::Undefined);
    const json::Node& n = t[i];
    switch (n.kind) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::False:
        return false;
    case Kind::True:
        return true;
    case Kind::Number: {
        const std::string_view s = t.raw(i);
        if (const auto v = shortInteger(n, s)) return *v;
        double d = 0;
        std::from_chars(s.data(), s.data() + s.size(), d);
        return d;
    }
    case Kind::String:
        return QString::fromStdString(t.text(i));
    case Kind::Array:
        return QJsonDocument::fromJson(view(t.raw(i))).array();
    case Kind::Object:
        return QJsonDocument::fromJson(view(t.raw(i))).object();
    }
    return {};
}

// A value as text (an id or a foreign key), as util::s gives it; plain strings, all the
// server sends, are views of the page.
QByteArray textOf(const json::Tape& t, std::uint32_t i) {
    if (i != 0 && t[i].kind == Kind::String)
        return t[i].escaped ? QByteArray::fromStdString(t.text(i)) : view(t.raw(i));
    return util::s(valueOf(t, i).toVariant()).toUtf8();
}

// Binds a value as it is stored: flags as 1 or 0, whole numbers as integers, objects and
// lists as compact JSON text written by Qt (as values written here are), absent as NULL.
void bind(LocalDb::Bulk& b, int at, const json::Tape& t, std::uint32_t i) {
    if (i == 0) {
        b.bindNull(at);
        return;
    }
    const json::Node& n = t[i];
    switch (n.kind) {
    case Kind::Null:
        b.bindNull(at);
        return;
    case Kind::False:
    case Kind::True:
        b.bindInt(at, n.kind == Kind::True ? 1 : 0);
        return;
    case Kind::Number: {
        const std::string_view s = t.raw(i);
        if (const auto v = shortInteger(n, s)) {
            b.bindInt(at, *v);
            return;
        }
        double d = 0;
        std::from_chars(s.data(), s.data() + s.size(), d);
        if (const auto w = receivedWhole(d))
            b.bindInt(at, *w);
        else
            b.bindReal(at, d);
        return;
    }
    case Kind::String:
        if (n.escaped)
            b.bindText(at, QByteArray::fromStdString(t.text(i)));
        else
            b.bindText(at, QByteArrayView(t.raw(i).data(), qsizetype(t.raw(i).size())));
        return;
    case Kind::Array:
    case Kind::Object:
        b.bindText(at, QJsonDocument::fromJson(view(t.raw(i))).toJson(QJsonDocument::Compact));
        return;
    }
}

std::vector<std::string> utf8(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(std::size_t(names.size()));
    for (const QString& n : names)
        out.push_back(n.toStdString());
    return out;
}

// Finds each column's value in the row object `row`: `at[c]` is its node, 0 when absent.
// A key given twice counts once, the last time, as with Qt's reader.
void locate(const json::Tape& t, std::uint32_t row, const std::vector<std::string>& names,
            std::vector<std::uint32_t>& at) {
    std::fill(at.begin(), at.end(), 0);
    const std::size_t n = names.size();
    std::size_t guess = 0;
    std::uint32_t k = row + 1;
    std::string unescaped;
    for (std::uint32_t m = 0; m < t[row].count; ++m) {
        const std::uint32_t v = k + 1;
        if (!t[k].bad) {
            std::string_view key = t.raw(k);
            if (t[k].escaped) key = unescaped = t.text(k);
            // A page lists a table's columns in one order: the column after the last one
            // found is tried first.
            std::size_t c = guess < n && names[guess] == key ? guess : 0;
            while (c < n && names[c] != key)
                ++c;
            if (c < n) {
                at[c] = v;
                guess = c + 1;
            }
        }
        k = t[v].after;
    }
}

// "INSERT OR REPLACE INTO t (c1,..,cn[,_dirty]) VALUES (?,..,?[,0])" over every column, so
// one prepared statement serves every row of the table.
QString replaceSql(const QString& table, const QStringList& columns, bool dirtyColumn) {
    return QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") +
           columns.join(QLatin1Char(',')) + (dirtyColumn ? QStringLiteral(",_dirty") : QString()) +
           QStringLiteral(") VALUES (") + LocalDb::marks(columns.size()) +
           (dirtyColumn ? QStringLiteral(",0") : QString()) + QLatin1Char(')');
}

} // namespace

std::optional<qint64> receivedWhole(double d) {
    if (d == std::floor(d) && std::abs(d) < 9.0e15) return static_cast<qint64>(d);
    return std::nullopt;
}

bool PulledPage::read(QByteArray raw) {
    // The index of lines and the tape point into the page held so far: they go first.
    m_lines.clear();
    m_plans.clear();
    m_head = {};
    m_raw = std::move(raw);
    // An empty answer is an empty page, and so is JSON that is not an object.
    if (m_raw.trimmed().isEmpty()) {
        m_tape.parse("{}");
        return true;
    }
    if (!m_tape.parse(std::string_view(m_raw.constData(), std::size_t(m_raw.size()))) ||
        m_tape.anyBad(0))
        return false;
    if (m_tape[0].kind != Kind::Object) {
        m_tape.parse("{}");
        return true;
    }
    std::string head = "{";
    std::uint32_t k = 1;
    for (std::uint32_t m = 0; m < m_tape[0].count; ++m) {
        const std::uint32_t v = k + 1;
        if (!m_tape.equals(k, "rows") && !m_tape.equals(k, "children")) {
            if (head.size() > 1) head += ',';
            m_tape.appendCompact(k, head);
            head += ':';
            m_tape.appendCompact(v, head);
        }
        k = m_tape[v].after;
    }
    head += '}';
    m_head = QJsonDocument::fromJson(view(head)).object();
    return true;
}

QList<std::uint32_t> PulledPage::rowsOf(const QString& table) const {
    QList<std::uint32_t> out;
    const std::uint32_t rows = m_tape.member(0, "rows");
    const std::uint32_t list = rows ? m_tape.member(rows, table.toStdString()) : 0;
    if (!list || m_tape[list].kind != Kind::Array) return out;
    out.reserve(m_tape[list].count);
    std::uint32_t e = list + 1;
    for (std::uint32_t m = 0; m < m_tape[list].count; ++m) {
        out.append(e);
        e = m_tape[e].after;
    }
    return out;
}

const PulledPage::Lines& PulledPage::_lines(const QString& child, const QString& fk) {
    const auto found = m_lines.constFind(child);
    if (found != m_lines.cend()) return *found;
    Lines lines;
    const std::uint32_t children = m_tape.member(0, "children");
    const std::uint32_t list = children ? m_tape.member(children, child.toStdString()) : 0;
    if (list && m_tape[list].kind == Kind::Array) {
        const std::string key = fk.toStdString();
        std::uint32_t e = list + 1;
        for (std::uint32_t m = 0; m < m_tape[list].count; ++m) {
            if (m_tape[e].kind == Kind::Object)
                lines[textOf(m_tape, m_tape.member(e, key))].append(e);
            e = m_tape[e].after;
        }
    }
    return *m_lines.insert(child, std::move(lines));
}

const PulledPage::Plan& PulledPage::_plan(const QString& table, bool dirtyColumn) {
    const auto found = m_plans.find(table);
    if (found != m_plans.end()) return found->second;
    const QStringList columns = Schema::columnsOf(table);
    return m_plans.emplace(table, Plan{utf8(columns), replaceSql(table, columns, dirtyColumn), {}})
        .first->second;
}

// The ids among `rows` that are changed here and not pushed yet. Usually few rows are
// waiting (no more than the rows given), and one look at the index of changes finds them
// all; after an import or a long time offline there may be a hundred thousand, and reading
// them all again for every piece of every pull (one follows each round of a push) would
// cost far more than the piece itself, so then only the given rows' ids are looked up.
QSet<QByteArray> PulledPage::_dirtyAmong(LocalDb& db, const TableDef& def,
                                         std::span<const std::uint32_t> rows,
                                         const std::vector<std::string>& names,
                                         std::vector<std::uint32_t>& at) {
    QSet<QByteArray> dirty;
    const qsizetype few = qsizetype(rows.size());
    const qint64 waiting = qint64(db.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM ") +
                                            def.name + QStringLiteral(" WHERE _dirty > 0 LIMIT ") +
                                            QString::number(few + 1) + QLatin1Char(')')));
    if (waiting == 0) return dirty;
    if (waiting <= few) {
        for (const Row& r : db.q(QStringLiteral("SELECT id FROM ") + def.name +
                                 QStringLiteral(" WHERE _dirty > 0")))
            dirty.insert(util::s(r.value(QStringLiteral("id"))).toUtf8());
        return dirty;
    }
    db.bulk(QStringLiteral("SELECT 1 FROM ") + def.name +
                QStringLiteral(" WHERE id = ? AND _dirty > 0"),
            [&](LocalDb::Bulk& b) {
                for (const std::uint32_t r : rows) {
                    if (m_tape[r].kind != Kind::Object) continue;
                    locate(m_tape, r, names, at);
                    const QByteArray id = textOf(m_tape, at[0]);
                    if (id.isEmpty()) continue;
                    b.bindText(1, id);
                    if (b.step()) dirty.insert(id);
                }
            });
    return dirty;
}

void PulledPage::_sameSql(const TableDef& def, const Plan& plan) {
    if (!plan.same.isEmpty()) return;
    const QStringList columns = Schema::columnsOf(def.name);
    plan.same = QStringLiteral("SELECT 1 FROM ") + def.name +
                QStringLiteral(" WHERE id = ?1 AND _dirty = 0 AND (") +
                columns.mid(1).join(QLatin1Char(',')) + QStringLiteral(") IS (") +
                LocalDb::marks(columns.size() - 1) + QLatin1Char(')');
}

// True when the stored row holds exactly the values of the row at `at` (and is not waiting
// for a push): comparing costs one lookup by id, rewriting it a delete and an insert of the
// row and of its search index entries.
bool PulledPage::_unchanged(LocalDb& db, const Plan& plan, const std::vector<std::uint32_t>& at) {
    bool same = false;
    db.bulk(plan.same, [&](LocalDb::Bulk& b) {
        for (std::size_t c = 0; c < at.size(); ++c)
            bind(b, int(c) + 1, m_tape, at[c]);
        same = b.step();
    });
    return same;
}

void PulledPage::store(LocalDb& db, const TableDef& def, std::span<const std::uint32_t> rows) {
    const Plan& plan = _plan(def.name, true);
    const std::vector<std::string>& names = plan.names;
    std::vector<std::uint32_t> at(names.size());
    db.batch([&](LocalDb::Tx&) {
        const QSet<QByteArray> dirty = _dirtyAmong(db, def, rows, names, at);

        QList<QByteArray> parents; // rows replaced, whose lines are replaced too
        QSet<QByteArray> replaced;
        QList<std::uint32_t> edited;
        const QSet<QByteArray>* echoed = nullptr;
        if (m_echo) {
            const auto found = m_echo->constFind(def.name);
            if (found != m_echo->cend() && !found->isEmpty()) echoed = &*found;
        }
        // The comparison is prepared before the writes start: statements are kept by their
        // text, and adding one while another is running would move the running one's text.
        if (echoed) _sameSql(def, plan);
        db.bulk(plan.sql, [&](LocalDb::Bulk& b) {
            for (const std::uint32_t r : rows) {
                if (m_tape[r].kind != Kind::Object) continue;
                locate(m_tape, r, names, at);
                const QByteArray id = textOf(m_tape, at[0]); // the first column is "id"
                if (id.isEmpty()) continue;
                if (dirty.contains(id)) {
                    edited.append(r);
                    continue;
                }
                if (echoed && echoed->contains(id) && _unchanged(db, plan, at)) {
                    if (!replaced.contains(id)) {
                        replaced.insert(id);
                        parents.append(id);
                    }
                    continue;
                }
                for (std::size_t c = 0; c < at.size(); ++c)
                    bind(b, int(c) + 1, m_tape, at[c]);
                b.step();
                if (!replaced.contains(id)) {
                    replaced.insert(id);
                    parents.append(id);
                }
            }
        });

        // A local edit waits for the next push; only what the server computes lands now, and
        // only where it differs (a row this workstation has just pushed comes back while its
        // push is being answered, with the values it already holds).
        if (!edited.isEmpty()) {
            QList<QPair<std::string, QString>> owned; // column, its statement
            for (const QString& c : def.serverOwned)
                owned.append({c.toStdString(), QStringLiteral("UPDATE ") + def.name +
                                                   QStringLiteral(" SET ") + c +
                                                   QStringLiteral(" = ?1 WHERE id = ?2 AND ") + c +
                                                   QStringLiteral(" IS NOT ?1")});
            for (const auto& [column, sql] : owned)
                db.bulk(sql, [&](LocalDb::Bulk& b) {
                    for (const std::uint32_t r : edited) {
                        const std::uint32_t v = m_tape.member(r, column);
                        if (!v) continue;
                        locate(m_tape, r, names, at);
                        const QByteArray id = textOf(m_tape, at[0]);
                        bind(b, 1, m_tape, v);
                        b.bindText(2, id);
                        b.step();
                    }
                });
        }

        if (parents.isEmpty()) return;
        for (const auto& [child, fk] : def.children) {
            db.bulk(QStringLiteral("DELETE FROM ") + child + QStringLiteral(" WHERE ") + fk +
                        QStringLiteral(" = ?"),
                    [&](LocalDb::Bulk& b) {
                        for (const QByteArray& id : parents) {
                            b.bindText(1, id);
                            b.step();
                        }
                    });
            const Lines& lines = _lines(child, fk);
            QList<std::uint32_t> kids;
            for (const QByteArray& id : parents)
                kids += lines.value(id);
            if (kids.isEmpty()) continue;
            // In the page's order, as they were sent.
            std::sort(kids.begin(), kids.end());
            const Plan& childPlan = _plan(child, false);
            std::vector<std::uint32_t> childAt(childPlan.names.size());
            db.bulk(childPlan.sql, [&](LocalDb::Bulk& b) {
                for (const std::uint32_t kid : kids) {
                    locate(m_tape, kid, childPlan.names, childAt);
                    for (std::size_t c = 0; c < childAt.size(); ++c)
                        bind(b, int(c) + 1, m_tape, childAt[c]);
                    b.step();
                }
            });
        }
    });
}
