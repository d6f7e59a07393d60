// Pull ("changes"): the rows changed after a cursor, in pages of a bounded number of
// rows, tables in schema order, each parent with its children. A pull reads one
// snapshot: the first page fixes the change sequence it covers, and later pages carry
// it in "next", so rows written meanwhile wait for the following pull.
//
// A pull can be resumed at any later time, so a slow link always finishes. Superseded
// row versions are kept for a while (--keep-versions-hours) so that the later pages
// still show the rows as they were at the snapshot. Once such a version has been
// dropped, its row is simply left out of the page: its newer version is after the
// snapshot and comes with the next pull, which starts from the cursor of this one. Rows
// are therefore never lost; at worst a row arrives one pull later.
#include "desk/core/json/json_tape.h"
#include "desk/core/schema/schema.h"
#include "handlers.h"
#include "read_pool.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

struct Position {
    int table = 0;    // index in Schema::forKind()
    qint64 after = 0; // last sequence already sent in that table
    qint64 snapshot = 0;
    qint64 since = 0;
};

int tableIndex(const QString& name) {
    const auto& list = Schema::forKind();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].name == name) return i;
    return -1;
}

std::optional<qint64> parseCursor(const std::optional<std::string>& text) {
    if (!text || text->empty()) return qint64(0);
    bool ok = false;
    const qint64 v = QString::fromStdString(*text).toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

std::optional<Position> parseResume(const std::string& text, qint64 since) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    Position p;
    p.table = tableIndex(o.value(QLatin1String("table")).toString());
    p.after = qint64(o.value(QLatin1String("after")).toDouble(-1));
    p.snapshot = qint64(o.value(QLatin1String("snapshot")).toDouble(-1));
    p.since = qint64(o.value(QLatin1String("since")).toDouble(-1));
    if (p.table < 0 || p.since != since || p.after < p.since || p.snapshot < p.after)
        return std::nullopt;
    return p;
}

QJsonArray drugsSince(Db& db, qint64 since, qint64 snapshot) {
    QJsonArray out;
    auto q = db.prepare("SELECT data FROM drugs WHERE seq > ? AND seq <= ? ORDER BY id");
    q.args(since, snapshot);
    while (q.next())
        out.append(parseObject(q.text(0)));
    return out;
}

QJsonArray deletionsSince(Db& db, qint64 workspaceId, qint64 since, qint64 snapshot) {
    QJsonArray out;
    auto q = db.prepare("SELECT table_name, row_id FROM deletions WHERE workspace_id = ? "
                        "AND seq > ? AND seq <= ? ORDER BY seq");
    q.args(workspaceId, since, snapshot);
    while (q.next())
        out.append(QJsonObject{{"table_name", q.text(0)}, {"row_id", q.text(1)}});
    return out;
}

// The highest change sequence committed: not a counter, which may run ahead of what
// is written.
qint64 lastSequence(Db& db) {
    auto q = db.prepare("SELECT MAX((SELECT COALESCE(MAX(seq), 0) FROM versions), "
                        "(SELECT COALESCE(MAX(seq), 0) FROM drugs))");
    return q.next() ? q.int64(0) : 0;
}

// Appends a JSON value's text to a JSON array under construction.
void appendRaw(std::string& list, std::string_view item) {
    list += list.empty() ? "[" : ",";
    list += item;
}

// A parent's stored children, {"table": [row, ...], ...}, read without building objects:
// each list's rows are copied as text into the page's list of that table.
class StoredChildren final {
public:
    // Reads one parent's children text; false when it is not an object of lists.
    bool read(std::string_view text) {
        if (!m_tape.parse(text) || m_tape[0].kind != json::Kind::Object) return false;
        m_count = 0;
        std::uint32_t k = 1;
        for (std::uint32_t m = 0; m < m_tape[0].count; ++m) {
            const std::uint32_t v = k + 1;
            if (m_tape[v].kind != json::Kind::Array) return false;
            m_count += int(m_tape[v].count);
            k = m_tape[v].after;
        }
        return true;
    }
    // The rows read, all lists together.
    [[nodiscard]] int count() const { return m_count; }
    // Appends the rows read to `lists` (table -> JSON array text without its closing ']').
    void appendTo(std::map<std::string, std::string>& lists) const {
        std::uint32_t k = 1;
        for (std::uint32_t m = 0; m < m_tape[0].count; ++m) {
            const std::uint32_t v = k + 1;
            std::string& list = lists[m_tape.text(k)];
            std::uint32_t e = v + 1;
            for (std::uint32_t i = 0; i < m_tape[v].count; ++i) {
                list += list.empty() ? "[" : ",";
                m_tape.appendCompact(e, list);
                e = m_tape[e].after;
            }
            k = m_tape[v].after;
        }
    }

private:
    json::Tape m_tape;
    int m_count = 0;
};

} // namespace

Response handleChanges(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const auto since = parseCursor(req.param("since"));
    if (!since) return errorResponse(400, QStringLiteral("مؤشر المزامنة غير صالح."));

    // Pages are read on a connection of their own, in one read transaction; the last
    // sequence is read first, so it covers exactly what this snapshot holds.
    ReadPool::Lease lease = ctx.readers->lease();
    Db& db = lease.db();
    const qint64 current = lastSequence(db);
    Position pos;
    const auto resume = req.param("resume");
    const bool first = !resume || resume->empty();
    if (first) {
        pos = Position{0, *since, current, *since};
    } else {
        const auto parsed = parseResume(*resume, *since);
        if (!parsed) return errorResponse(400, QStringLiteral("طلب غير صالح."));
        // A snapshot beyond the last change cannot be continued: the server's database
        // is an older copy than the one the pull began on.
        if (parsed->snapshot > current)
            return errorResponse(409, QStringLiteral("انتهت مهلة التنزيل. ستُعاد المزامنة."),
                                 {{"reason", "restart"}});
        pos = *parsed;
    }

    const auto& tables = Schema::forKind();
    std::map<std::string, std::string> rowLists;   // table -> JSON array text (no closing ])
    std::map<std::string, std::string> childLists; // table -> JSON array text (no closing ])
    StoredChildren kids;
    int used = 0;
    QJsonObject next;
    for (int t = pos.table; t < tables.size() && next.isEmpty(); ++t) {
        const TableDef& def = tables[t];
        const qint64 after = t == pos.table ? pos.after : pos.since;
        auto q = db.prepare(
            "SELECT v.seq, v.data, v.children FROM versions v WHERE v.workspace_id = ? AND "
            "v.tbl = ? AND v.seq > ? AND v.seq <= ? AND v.data IS NOT NULL AND "
            "(v.superseded_by IS NULL OR v.superseded_by > ?) ORDER BY v.seq LIMIT ?");
        q.args(device->workspaceId, def.name, after, pos.snapshot, pos.snapshot,
               qint64(ctx.opts.pageSize - used + 1));
        qint64 last = after;
        std::string& list = rowLists[def.name.toStdString()];
        while (q.next()) {
            const bool hasKids = !q.isNull(2) && kids.read(q.utf8(2));
            const int cost = 1 + (hasKids ? kids.count() : 0);
            // A parent and its children always travel together; a page holds at least one.
            if (used > 0 && used + cost > ctx.opts.pageSize) {
                next = QJsonObject{{"table", def.name},
                                   {"after", last},
                                   {"snapshot", pos.snapshot},
                                   {"since", pos.since}};
                break;
            }
            used += cost;
            last = q.int64(0);
            appendRaw(list, q.utf8(1));
            if (hasKids) kids.appendTo(childLists);
        }
        if (next.isEmpty() && used >= ctx.opts.pageSize && t + 1 < tables.size()) {
            // The page is full: the next page resumes after the last row sent here.
            next = QJsonObject{{"table", def.name},
                               {"after", last},
                               {"snapshot", pos.snapshot},
                               {"since", pos.since}};
        }
    }

    // The page is assembled as text: stored rows are already compact JSON.
    std::string out = "{\"rows\":{";
    bool firstTable = true;
    for (const TableDef& def : tables) {
        const auto it = rowLists.find(def.name.toStdString());
        if (it == rowLists.end() || it->second.empty()) continue;
        out += firstTable ? "\"" : ",\"";
        out += it->first + "\":" + it->second + "]";
        firstTable = false;
    }
    out += "},\"children\":{";
    bool firstChild = true;
    for (const auto& [name, list] : childLists) {
        if (list.empty()) continue;
        if (!firstChild) out += ',';
        json::appendQuoted(out, name);
        out += ':';
        out += list;
        out += ']';
        firstChild = false;
    }
    out += '}';
    QJsonObject extra;
    if (!next.isEmpty()) extra.insert(QStringLiteral("next"), next);
    if (first) {
        extra.insert(QStringLiteral("cursor"), QString::number(pos.snapshot));
        extra.insert(QStringLiteral("drugs"), drugsSince(db, pos.since, pos.snapshot));
        extra.insert(QStringLiteral("deletions"),
                     deletionsSince(db, device->workspaceId, pos.since, pos.snapshot));
        const std::lock_guard lock(ctx.store.db().mutex());
        extra.insert(QStringLiteral("workspace"), ctx.store.workspaceRecord(device->workspaceId));
        extra.insert(QStringLiteral("account"), ctx.store.accountRecord(device->workspaceId));
        extra.insert(QStringLiteral("members"), ctx.store.memberRecords(device->accountId));
        extra.insert(QStringLiteral("rates"), ctx.store.rates(device->accountId));
    }
    const QByteArray tail = QJsonDocument(extra).toJson(QJsonDocument::Compact);
    if (tail.size() > 2) {
        out += ",";
        out.append(tail.constData() + 1, size_t(tail.size() - 1)); // without its opening brace
    } else {
        out += "}";
    }
    Response r;
    r.body = std::move(out);
    return r;
}
