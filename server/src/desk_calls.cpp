// The smaller workstation calls: notices and their read marks, the sales contact,
// attachment downloads, and the update manifest with its installer download.
#include "crypto.h"
#include "handlers.h"

#include <QFileInfo>

namespace {

// Answers workstation requests for notices, read marks, a contact setting, stored attachments and
// the newest release. The handlers that need a device call authenticate before they lock the
// database mutex, because authenticate may take that mutex itself. Both notice handlers run this
// one query, so a notice can be marked read only if it can also be listed. File answers carry just
// a path and headers; reply in http.cpp opens and streams the file after the handler has returned
// and released the mutex. handleLatest builds the link that handleDownload later checks against
// the same release row.
const char* const kVisibleNotices =
    "SELECT n.id, n.title, n.body, n.kind, n.at, r.notice_id IS NOT NULL FROM notices n "
    "LEFT JOIN notice_reads r ON r.notice_id = n.id AND r.workspace_id = ?1 "
    "WHERE (n.workspace_id IS NULL AND (n.account_id IS NULL OR n.account_id = ?2)) "
    "OR n.workspace_id = ?1 ORDER BY n.at DESC, n.id DESC LIMIT 200";

// The type an attachment is served as: one of the kinds a workstation may attach, as
// the pushing workstation named it, else plain bytes. Never a type a browser would run.
std::string servedType(const QString& mime) {
    static const QStringList allowed{QStringLiteral("image/jpeg"), QStringLiteral("image/png"),
                                     QStringLiteral("image/webp"),
                                     QStringLiteral("application/pdf")};
    // Parameters and case are dropped before the lookup, so "Image/PNG; q=1" becomes "image/png"
    // and matches, while "text/html" falls through to plain bytes.
    const QString type = mime.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return allowed.contains(type) ? type.toStdString() : "application/octet-stream";
}

} // namespace

Response handleNotices(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const std::lock_guard lock(ctx.store.db().mutex());
    QJsonArray list;
    int unread = 0;
    auto q = ctx.store.db().prepare(kVisibleNotices);
    // ?1 is the workspace and ?2 the account. A notice shows when it names this workspace, or
    // names no workspace and either no account or this one. Read marks belong to the workspace, so
    // reading on one device counts for its other devices.
    q.args(device->workspaceId, device->accountId);
    while (q.next()) {
        const bool read = q.int64(5) != 0;
        unread += read ? 0 : 1;
        // The id travels as text because a JSON number read as a double loses exactness above
        // 2^53. The unread count covers only the rows listed, so it stops at 200.
        list.append(QJsonObject{{"id", QString::number(q.int64(0))},
                                {"title", q.text(1)},
                                {"body", q.text(2)},
                                {"kind", q.text(3)},
                                {"at", q.text(4)},
                                {"read", read}});
    }
    return jsonResponse(200, {{"notices", list}, {"unread", unread}});
}

Response handleNoticesRead(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const auto body = bodyObject(req);
    if (!body) return badRequest();
    const QJsonValue idValue = body->value(QLatin1String("id"));
    // With no id, or a null one, every visible notice is marked. An id may come as a number or as
    // text: 17 and "17" both select notice 17.
    const bool one = !idValue.isUndefined() && !idValue.isNull();
    const qint64 wanted =
        idValue.isDouble() ? qint64(idValue.toDouble()) : idValue.toString().toLongLong();

    const std::lock_guard lock(ctx.store.db().mutex());
    // The ids are gathered before anything is written, because the query joins notice_reads, the
    // table the inserts change.
    QList<qint64> ids;
    auto q = ctx.store.db().prepare(kVisibleNotices);
    q.args(device->workspaceId, device->accountId);
    while (q.next())
        if (!one || q.int64(0) == wanted) ids.append(q.int64(0));
    // A notice outside this workspace's view gets the same 404 as one that does not exist. Marking
    // all with nothing visible still succeeds.
    if (one && ids.isEmpty()) return errorResponse(404, QStringLiteral("التنبيه غير موجود."));
    Tx tx(ctx.store.db());
    // OR IGNORE is meant for a notice already marked, so repeating the call is no error. The
    // transaction makes the marks appear together or not at all.
    for (const qint64 id : ids)
        ctx.store.db()
            .prepare("INSERT OR IGNORE INTO notice_reads (notice_id, workspace_id, read_at) "
                     "VALUES (?, ?, ?)")
            .args(id, device->workspaceId, nowUtc())
            .run();
    tx.commit();
    return jsonResponse(200, {});
}

Response handleContact(ServerContext& ctx, const Request&) {
    const std::lock_guard lock(ctx.store.db().mutex());
    return jsonResponse(200, {{"whatsapp", ctx.store.setting(QStringLiteral("whatsapp"))}});
}

Response handleFile(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const QString id = QString::fromStdString(req.matches.at(1));
    const QString missing = QStringLiteral("الملف غير موجود.");
    // Only a well-formed id ever becomes part of a path.
    if (!crypto::isUlid(id)) return errorResponse(404, missing);
    const std::lock_guard lock(ctx.store.db().mutex());
    // The LEFT JOINs keep the file row even when no current attachment row names its type. The
    // workspace condition stops a device from fetching another workspace's file by its id.
    auto q = ctx.store.db().prepare(
        "SELECT f.size, json_extract(v.data, '$.mime') FROM files f "
        "LEFT JOIN current c ON c.workspace_id = f.workspace_id AND c.tbl = 'cl_attachments' "
        "AND c.row_id = f.id LEFT JOIN versions v ON v.seq = c.seq "
        "WHERE f.workspace_id = ? AND f.id = ?");
    q.args(device->workspaceId, id);
    if (!q.next()) return errorResponse(404, missing);
    Response r;
    r.filePath = ctx.store.filesDir(device->workspaceId) + QLatin1Char('/') + id;
    r.contentType = servedType(q.text(1));
    // Always a download, never a page of this server's origin ("nosniff" is on every answer).
    r.headers.emplace_back("Content-Disposition",
                           "attachment; filename=\"" + id.toStdString() + "\"");
    if (!QFileInfo::exists(r.filePath)) return errorResponse(404, missing);
    return r;
}

Response handleLatest(ServerContext& ctx, const Request& req) {
    const std::lock_guard lock(ctx.store.db().mutex());
    auto q = ctx.store.db().prepare("SELECT id, version, notes, file_name, size, sha256 FROM "
                                    "releases WHERE product = 'clinic' ORDER BY id DESC LIMIT 1");
    if (!q.next()) return errorResponse(404, QStringLiteral("لا يوجد إصدار منشور."));
    // The path must fit the download route: digits, then a name of letters, digits, dots,
    // underscores and hyphens. A file name with a space would give a link that no route matches.
    const QString url = ctx.baseUrl(req) + QStringLiteral("/downloads/") +
                        QString::number(q.int64(0)) + QLatin1Char('/') + q.text(3);
    const QJsonObject clinic{{"url", url}, {"sha256", q.text(5)}, {"size", q.int64(4)}};
    return jsonResponse(
        200,
        {{"version", q.text(1)}, {"notes", q.text(2)}, {"apps", QJsonObject{{"clinic", clinic}}}});
}

Response handleDownload(ServerContext& ctx, const Request& req) {
    const qint64 id = QString::fromStdString(req.matches.at(1)).toLongLong();
    const QString name = QString::fromStdString(req.matches.at(2));
    const std::lock_guard lock(ctx.store.db().mutex());
    auto q = ctx.store.db().prepare("SELECT sha256, file_name FROM releases WHERE id = ?");
    q.args(id);
    // Both the id and the exact file name must match the release row. Digits too long for 64 bits
    // convert to 0.
    if (!q.next() || q.text(1) != name)
        return errorResponse(404, QStringLiteral("الملف غير موجود."));
    Response r;
    // On disk the installer is named by its SHA-256; the readable name appears only in the link
    // and the download header.
    r.filePath = ctx.store.releasesDir() + QLatin1Char('/') + q.text(0);
    r.contentType = "application/octet-stream";
    r.headers.emplace_back("Content-Disposition",
                           "attachment; filename=\"" + name.toStdString() + "\"");
    return r;
}
