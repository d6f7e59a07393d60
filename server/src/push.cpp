// Push: a workstation's changed rows, their children, hard deletions, workspace changes
// and attachment files, applied in one transaction. Malformed content fails the whole
// push (400, nothing stored); rows the member may not write, unknown tables and
// unknown columns are reported in "problems" while the rest is stored. Numbers people
// see stay unique per workspace: a colliding number is replaced and reported.
#include "crypto.h"
#include "desk/core/schema/schema.h"
#include "handlers.h"
#include "rows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <atomic>
#include <cmath>

namespace {

constexpr qint64 kMaxFileBytes = 20LL * 1024 * 1024;

struct BadRequest {};

struct PushState {
    PushState(Store& st, const Device& d) : store(st), device(d) {}
    Store& store;
    Device device;
    bool doctor = false;
    QString currency;
    QJsonArray renumbered;
    QJsonArray problems;
    QSet<QString> patients;                // whose balance must be recomputed
    QHash<QString, qint64> patientVersion; // patient id -> version written by this push
    QList<QPair<QString, QString>> moves;  // temporary file -> final file, after commit
    QStringList removals;                  // files to delete after commit

    void problem(const QString& table, const QJsonValue& id, const QString& reason,
                 const QString& column = {}) {
        QJsonObject p{{"table", table}, {"id", id}, {"reason", reason}};
        if (!column.isEmpty()) p.insert(QStringLiteral("column"), column);
        problems.append(p);
    }
};

QString requireId(const QJsonValue& row) {
    if (!row.isObject()) throw BadRequest{};
    const QString id = row.toObject().value(QLatin1String("id")).toString();
    if (!crypto::isUlid(id)) throw BadRequest{};
    return id;
}

QJsonValue normalise(const QString& column, const QJsonValue& v) {
    if (Schema::isNumeric(column) && v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    if (Schema::isNumeric(column) && v.isBool()) return v.toBool() ? 1 : 0;
    return v;
}

// Keeps the known, non-null columns; reports unknown ones.
QJsonObject cleanRow(PushState& s, const QString& table, const QStringList& columns,
                     const QStringList& serverOwned, const QJsonObject& row, const QString& id) {
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!columns.contains(it.key())) {
            s.problem(table, id, QStringLiteral("unknown_column"), it.key());
            continue;
        }
        if (it->isNull() || it->isUndefined() || serverOwned.contains(it.key())) continue;
        out.insert(it.key(), normalise(it.key(), *it));
    }
    return out;
}

struct CurrentRef {
    qint64 seq = 0;
    qint64 number = 0;
    QString patientId;
};

std::optional<CurrentRef> currentRef(PushState& s, const QString& table, const QString& id) {
    auto q = s.store.db().prepare("SELECT seq, number, patient_id FROM current "
                                  "WHERE workspace_id = ? AND tbl = ? AND row_id = ?");
    q.args(s.device.workspaceId, table, id);
    if (!q.next()) return std::nullopt;
    return CurrentRef{q.int64(0), q.isNull(1) ? 0 : q.int64(1), q.text(2)};
}

// Writes a new version of a row (or a tombstone when data is null) and moves the
// current pointer; returns the version's sequence number.
qint64 writeVersion(PushState& s, const QString& table, const QString& id,
                    const std::optional<QJsonObject>& data, const QString& children,
                    const std::optional<CurrentRef>& before) {
    Db& db = s.store.db();
    const qint64 seq = s.store.nextSeq();
    db.prepare("INSERT INTO versions (seq, workspace_id, tbl, row_id, data, children) "
               "VALUES (?, ?, ?, ?, ?, ?)")
        .args(seq, s.device.workspaceId, table, id, data ? compact(*data) : QString(), children)
        .run();
    if (before)
        db.prepare("UPDATE versions SET superseded_at = ? WHERE seq = ?")
            .args(QDateTime::currentSecsSinceEpoch(), before->seq)
            .run();
    if (!data) {
        db.prepare("DELETE FROM current WHERE workspace_id = ? AND tbl = ? AND row_id = ?")
            .args(s.device.workspaceId, table, id)
            .run();
        return seq;
    }
    // Only whole numbers from 1 up take part in the per-workspace uniqueness.
    const QString numberCol = rows::numberColumn(table);
    const QJsonValue raw = numberCol.isEmpty() ? QJsonValue() : data->value(numberCol);
    const bool counted =
        raw.isDouble() && raw.toDouble() >= 1 && raw.toDouble() == std::floor(raw.toDouble());
    const QJsonValue number = counted ? QJsonValue(qint64(raw.toDouble())) : QJsonValue();
    const QJsonValue patient = table == QLatin1String("cl_patients")
                                   ? QJsonValue(id)
                                   : data->value(QLatin1String("patient_id"));
    db.prepare("INSERT OR REPLACE INTO current (workspace_id, tbl, row_id, seq, number, "
               "patient_id) VALUES (?, ?, ?, ?, ?, ?)")
        .args(s.device.workspaceId, table, id, seq, number, patient)
        .run();
    return seq;
}

// Gives the row a free number when another row of the workspace holds its number.
void keepNumberUnique(PushState& s, const QString& table, const QString& id, QJsonObject& row,
                      const std::optional<CurrentRef>& before) {
    const QString col = rows::numberColumn(table);
    if (col.isEmpty() || !row.value(col).isDouble()) return;
    const double value = row.value(col).toDouble();
    if (value != std::floor(value) || value < 1) return;
    Db& db = s.store.db();
    auto holder = db.prepare("SELECT row_id FROM current WHERE workspace_id = ? AND tbl = ? "
                             "AND number = ?");
    holder.args(s.device.workspaceId, table, qint64(value));
    if (!holder.next() || holder.text(0) == id) return;
    // A row that already has a number here keeps it, so a repeated push of the same
    // row is renumbered to the same number again rather than to a fresh one.
    qint64 number = before ? before->number : 0;
    if (number < 1) {
        auto top = db.prepare("SELECT COALESCE(MAX(number), 0) + 1 FROM current "
                              "WHERE workspace_id = ? AND tbl = ?");
        top.args(s.device.workspaceId, table);
        top.next();
        number = top.int64(0);
    }
    row.insert(col, number);
    s.renumbered.append(QJsonObject{{"table", table}, {"id", id}, {"number", number}});
}

using ChildGroups = QHash<QString, QHash<QString, QJsonArray>>; // child -> parent id -> rows

ChildGroups groupChildren(PushState& s, const QJsonObject& children) {
    ChildGroups groups;
    for (auto it = children.begin(); it != children.end(); ++it) {
        const QString child = it.key();
        const auto [parent, fk] = Schema::parentOf(child);
        if (!it->isArray()) throw BadRequest{};
        for (const QJsonValue& v : it->toArray()) {
            const QString id = requireId(v);
            if (parent.isEmpty()) {
                s.problem(child, id, QStringLiteral("unknown_table"));
                continue;
            }
            const QJsonObject row =
                cleanRow(s, child, Schema::columnsOf(child), {}, v.toObject(), id);
            const QString parentId = row.value(fk).toString();
            if (parentId.isEmpty()) throw BadRequest{};
            groups[child][parentId].append(row);
        }
    }
    return groups;
}

void applyTable(PushState& s, const TableDef& def, const QJsonArray& list, ChildGroups& groups,
                QSet<QString>& refused) {
    const bool forbidden = rows::doctorsOnly(def.name) && !s.doctor;
    for (const QJsonValue& v : list) {
        const QString id = requireId(v);
        if (forbidden) {
            s.problem(def.name, id, QStringLiteral("not_allowed"));
            refused.insert(id);
            continue;
        }
        QJsonObject row = cleanRow(s, def.name, def.columns, def.serverOwned, v.toObject(), id);
        row.insert(QStringLiteral("workspace_id"), s.device.workspaceId);
        const auto before = currentRef(s, def.name, id);
        if (!def.serverOwned.isEmpty() && before) {
            // Columns the server computes keep the server's values.
            const auto stored = rows::current(s.store, s.device.workspaceId, def.name, id);
            for (const QString& col : def.serverOwned)
                if (stored && stored->contains(col)) row.insert(col, stored->value(col));
        } else if (def.name == QLatin1String("cl_patients")) {
            row.insert(QStringLiteral("balance"), 0);
        }
        keepNumberUnique(s, def.name, id, row, before);

        QString childText;
        if (!def.children.isEmpty()) {
            QJsonObject kids;
            for (const auto& [child, fk] : def.children) {
                kids.insert(child, groups[child].take(id));
            }
            childText = compact(kids);
        }
        if (def.name == QLatin1String("cl_invoices") || def.name == QLatin1String("cl_payments")) {
            s.patients.insert(row.value(QLatin1String("patient_id")).toString());
            if (before && !before->patientId.isEmpty()) s.patients.insert(before->patientId);
        }
        const qint64 seq = writeVersion(s, def.name, id, row, childText, before);
        if (def.name == QLatin1String("cl_patients")) s.patientVersion.insert(id, seq);
    }
}

void applyDeletions(PushState& s, const QJsonArray& list) {
    for (const QJsonValue& v : list) {
        if (!v.isObject()) throw BadRequest{};
        const QString table = v.toObject().value(QLatin1String("table_name")).toString();
        const QString id = v.toObject().value(QLatin1String("row_id")).toString();
        if (table.isEmpty() || id.isEmpty()) throw BadRequest{};
        if (Schema::isChild(table)) continue; // children follow their parent row
        bool known = false;
        for (const auto& def : Schema::forKind())
            known = known || def.name == table;
        if (!known) {
            s.problem(table, id, QStringLiteral("unknown_table"));
            continue;
        }
        if (rows::doctorsOnly(table) && !s.doctor) {
            s.problem(table, id, QStringLiteral("not_allowed"));
            continue;
        }
        const auto before = currentRef(s, table, id);
        if (!before) continue;
        const qint64 seq = writeVersion(s, table, id, std::nullopt, QString(), before);
        s.store.db()
            .prepare("INSERT INTO deletions (seq, workspace_id, table_name, row_id) "
                     "VALUES (?, ?, ?, ?)")
            .args(seq, s.device.workspaceId, table, id)
            .run();
        if (table == QLatin1String("cl_invoices") || table == QLatin1String("cl_payments"))
            s.patients.insert(before->patientId);
        if (table == QLatin1String("cl_attachments")) {
            s.store.db()
                .prepare("DELETE FROM files WHERE workspace_id = ? AND id = ?")
                .args(s.device.workspaceId, id)
                .run();
            s.removals.append(s.store.filesDir(s.device.workspaceId) + QLatin1Char('/') + id);
        }
    }
}

void recomputeBalances(PushState& s) {
    Db& db = s.store.db();
    for (const QString& pid : std::as_const(s.patients)) {
        if (pid.isEmpty()) continue;
        auto patient =
            rows::current(s.store, s.device.workspaceId, QStringLiteral("cl_patients"), pid);
        if (!patient) continue;
        auto owed = db.prepare(
            "SELECT COALESCE(SUM(MAX(0, COALESCE(json_extract(v.data, '$.total'), 0) - "
            "COALESCE(json_extract(v.data, '$.paid'), 0))), 0) FROM current c "
            "JOIN versions v ON v.seq = c.seq WHERE c.workspace_id = ? AND c.tbl = 'cl_invoices' "
            "AND c.patient_id = ? AND json_extract(v.data, '$.deleted_at') IS NULL");
        owed.args(s.device.workspaceId, pid);
        owed.next();
        auto paid = db.prepare("SELECT COALESCE(SUM(COALESCE(json_extract(v.data, '$.amount'), "
                               "0)), 0) FROM current c JOIN versions v ON v.seq = c.seq WHERE "
                               "c.workspace_id = ? AND c.tbl = 'cl_payments' AND c.patient_id = ?");
        paid.args(s.device.workspaceId, pid);
        paid.next();
        const double balance = rows::roundMoney(owed.real(0) - paid.real(0), s.currency);
        const QJsonValue old = patient->value(QLatin1String("balance"));
        if (old.isDouble() && old.toDouble() == balance) continue;
        patient->insert(QStringLiteral("balance"), balance);
        if (const auto seq = s.patientVersion.value(pid)) {
            db.prepare("UPDATE versions SET data = ? WHERE seq = ?")
                .args(compact(*patient), seq)
                .run();
        } else {
            const auto before = currentRef(s, QStringLiteral("cl_patients"), pid);
            writeVersion(s, QStringLiteral("cl_patients"), pid, patient, QString(), before);
        }
    }
}

void applyWorkspace(PushState& s, const QJsonObject& changes) {
    if (changes.isEmpty()) return;
    if (!s.doctor) {
        s.problem(QStringLiteral("workspace"), QJsonValue::Null, QStringLiteral("not_allowed"));
        return;
    }
    Db& db = s.store.db();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("settings") && it->isObject()) {
            QJsonObject settings = s.store.workspaceRecord(s.device.workspaceId)
                                       .value(QLatin1String("settings"))
                                       .toObject();
            const QJsonObject add = it->toObject();
            for (auto a = add.begin(); a != add.end(); ++a)
                settings.insert(a.key(), *a);
            db.prepare("UPDATE workspaces SET settings = ? WHERE id = ?")
                .args(compact(settings), s.device.workspaceId)
                .run();
        } else if (key == QLatin1String("phone")) {
            db.prepare("UPDATE workspaces SET phone = ? WHERE id = ?")
                .args(*it, s.device.workspaceId)
                .run();
        } else if (key == QLatin1String("city")) {
            db.prepare("UPDATE workspaces SET city = ? WHERE id = ?")
                .args(*it, s.device.workspaceId)
                .run();
        } else if (key == QLatin1String("address")) {
            db.prepare("UPDATE workspaces SET address = ? WHERE id = ?")
                .args(*it, s.device.workspaceId)
                .run();
        } else if (key == QLatin1String("latitude")) {
            db.prepare("UPDATE workspaces SET latitude = ? WHERE id = ?")
                .args(*it, s.device.workspaceId)
                .run();
        } else if (key == QLatin1String("longitude")) {
            db.prepare("UPDATE workspaces SET longitude = ? WHERE id = ?")
                .args(*it, s.device.workspaceId)
                .run();
        } else {
            s.problem(QStringLiteral("workspace"), key, QStringLiteral("unknown_column"));
        }
    }
}

void storeFiles(PushState& s, const QJsonObject& files) {
    const QString dir = s.store.filesDir(s.device.workspaceId);
    const QString table = QStringLiteral("cl_attachments");
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString id = it.key();
        if (!crypto::isUlid(id) || !it->isString()) throw BadRequest{};
        const auto decoded = QByteArray::fromBase64Encoding(
            it->toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) throw BadRequest{};
        const QByteArray& bytes = decoded.decoded;
        if (bytes.size() > kMaxFileBytes) {
            s.problem(table, id, QStringLiteral("too_large"));
            continue;
        }
        if (!currentRef(s, table, id)) {
            s.problem(table, id, QStringLiteral("no_row"));
            continue;
        }
        QDir().mkpath(dir);
        const QString temp =
            dir + QLatin1Char('/') + id + QStringLiteral(".part-") + crypto::randomToken(6);
        QFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write attachment");
        f.close();
        s.moves.append({temp, dir + QLatin1Char('/') + id});
        s.store.db()
            .prepare("INSERT OR REPLACE INTO files (workspace_id, id, size, sha256, stored_at) "
                     "VALUES (?, ?, ?, ?, ?)")
            .args(s.device.workspaceId, id, qint64(bytes.size()), crypto::sha256Hex(bytes),
                  nowUtc())
            .run();
    }
}

void pruneSuperseded(Db& db, qint64 now, qint64 keepSeconds) {
    static std::atomic<qint64> lastPrune{0};
    if (now - lastPrune.load() < 60) return;
    lastPrune = now;
    db.prepare("DELETE FROM versions WHERE superseded_at IS NOT NULL AND superseded_at < ?")
        .args(now - keepSeconds)
        .run();
}

} // namespace

Response handlePush(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const auto body = bodyObject(req);
    if (!body) return badRequest();
    for (const char* key : {"tables", "children", "workspace", "files"}) {
        const QJsonValue v = body->value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isObject()) return badRequest();
    }
    const QJsonValue deletions = body->value(QLatin1String("deletions"));
    if (!deletions.isUndefined() && !deletions.isNull() && !deletions.isArray())
        return badRequest();

    const std::lock_guard lock(ctx.store.db().mutex());
    PushState s(ctx.store, *device);
    const auto member = ctx.store.memberById(device->memberId);
    s.doctor = member && member->active && member->isDoctor();
    s.currency =
        ctx.store.workspaceRecord(device->workspaceId).value(QLatin1String("currency")).toString();
    try {
        Tx tx(ctx.store.db());
        ChildGroups groups = groupChildren(s, body->value(QLatin1String("children")).toObject());
        const QJsonObject tables = body->value(QLatin1String("tables")).toObject();
        QHash<QString, QSet<QString>> refused;
        for (const TableDef& def : Schema::forKind()) {
            const QJsonValue list = tables.value(def.name);
            if (list.isUndefined() || list.isNull()) continue;
            if (!list.isArray()) throw BadRequest{};
            applyTable(s, def, list.toArray(), groups, refused[def.name]);
        }
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            if (Schema::table(it.key()) && it.key().startsWith(QLatin1String("cl_"))) continue;
            for (const QJsonValue& v : it->toArray())
                s.problem(it.key(), requireId(v), QStringLiteral("unknown_table"));
        }
        // Children whose parent was neither pushed nor refused cannot be placed.
        for (auto g = groups.begin(); g != groups.end(); ++g) {
            const QString parent = Schema::parentOf(g.key()).first;
            for (auto p = g->begin(); p != g->end(); ++p) {
                if (refused.value(parent).contains(p.key())) continue;
                for (const QJsonValue& row : std::as_const(p.value()))
                    s.problem(g.key(), row.toObject().value(QLatin1String("id")),
                              QStringLiteral("no_parent"));
            }
        }
        applyDeletions(s, deletions.toArray());
        applyWorkspace(s, body->value(QLatin1String("workspace")).toObject());
        storeFiles(s, body->value(QLatin1String("files")).toObject());
        recomputeBalances(s);
        pruneSuperseded(ctx.store.db(), ctx.now(), ctx.opts.keepVersionsSeconds);
        tx.commit();
    } catch (...) {
        for (const auto& [temp, final] : std::as_const(s.moves))
            QFile::remove(temp);
        try {
            throw;
        } catch (const BadRequest&) {
            return badRequest();
        }
    }
    for (const auto& [temp, final] : std::as_const(s.moves)) {
        QFile::remove(final);
        QFile::rename(temp, final);
    }
    for (const QString& path : std::as_const(s.removals))
        QFile::remove(path);
    return jsonResponse(200, {{"renumbered", s.renumbered}, {"problems", s.problems}});
}
