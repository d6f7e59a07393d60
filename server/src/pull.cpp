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
void appendRaw(std::string& list, const QByteArray& item) {
    list += list.empty() ? "[" : ",";
    list.append(item.constData(), size_t(item.size()));
}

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
    std::map<std::string, std::string> rowLists; // table -> JSON array text (no closing ])
    std::map<std::string, QJsonArray> childLists;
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
            QJsonObject kids;
            int cost = 1;
            if (!q.isNull(2)) {
                kids = parseObject(q.text(2));
                for (auto it = kids.begin(); it != kids.end(); ++it)
                    cost += int(it->toArray().size());
            }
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
            appendRaw(list, q.bytes(1));
            for (auto it = kids.begin(); it != kids.end(); ++it) {
                QJsonArray& dest = childLists[it.key().toStdString()];
                for (const QJsonValue& v : it->toArray())
                    dest.append(v);
            }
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
    out += "},\"children\":";
    QJsonObject children;
    for (const auto& [name, list] : childLists)
        children.insert(QString::fromStdString(name), list);
    out += QJsonDocument(children).toJson(QJsonDocument::Compact).toStdString();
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
