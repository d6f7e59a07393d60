// Signed web links and the simple Arabic right-to-left pages they open. A link is
// single-use and short-lived; opening it starts a browser session (an HttpOnly cookie)
// for that workspace, so links inside the page keep working without a sign-in.
#include "crypto.h"
#include "handlers.h"

#include "clinic/letter/report_letter.h"
#include "rows.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The lifetime goes into the web_sessions row, and that row alone ends the session. The cookie
// carries no Max-Age, so a browser may drop it earlier, but one kept longer than 28800 seconds
// finds no valid row.
constexpr qint64 kSessionSeconds = 8 * 3600;
// It must stay an array: cookieValue takes its length with sizeof, which on a pointer would give
// the size of the pointer.
const char kCookie[] = "qv_session";

// Escapes <, >, & and the double quote, but not the single quote, so its result belongs in element
// text or in attributes written with double quotes.
QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

// The typeface of the printed documents, served by this server (/assets/fonts/...), so that
// pages read as the clinic's paper wherever they are opened.
const char kFaces[] = "@font-face{font-family:'IBM Plex Sans Arabic';font-weight:400;"
                      "src:url('/assets/fonts/IBMPlexSansArabic-Regular.ttf') format('truetype')}"
                      "@font-face{font-family:'IBM Plex Sans Arabic';font-weight:700;"
                      "src:url('/assets/fonts/IBMPlexSansArabic-Bold.ttf') format('truetype')}";

// A page of the site; `letter` lays it out as a printed A4 letter.
QString page(const QString& title, const QString& body, bool letter = false) {
    // Only the title is escaped here. The body goes in as ready markup, so each caller has to
    // escape the values it puts into it.
    QString style =
        QLatin1String(kFaces) +
        QStringLiteral(
            "body{font-family:'IBM Plex Sans Arabic',Tahoma,sans-serif;margin:0;"
            "background:#F7F7F5;color:#1F1F1D}main{max-width:820px;margin:32px auto;"
            "background:#fff;border:1px solid #E9E9E7;border-radius:12px;padding:32px}"
            "h1{font-size:24px;margin:0 0 16px}p{line-height:1.8}table{width:100%;"
            "border-collapse:collapse}td,th{padding:8px;border-bottom:1px solid #E9E9E7;"
            "text-align:start}a{color:#1E54E6}.muted{color:#6B6A66}"
            "@media print{body{background:#fff}main{border:0;margin:0}.noprint{display:none}}");
    // The letter rules are appended after the general ones because, at equal specificity, the
    // later rule wins: main narrows from 820px to 720px only thanks to this order.
    if (letter)
        style += QStringLiteral(
            "main{max-width:720px;padding:48px 56px;font-size:15px}"
            ".head{text-align:center;border-bottom:1.5px solid #1F1F1D;padding-bottom:10px;"
            "margin-bottom:14px}.clinic{font-size:22px;font-weight:700}"
            ".place{font-size:13px;color:#3F3F3C}.titleline{display:flex;align-items:baseline;"
            "justify-content:space-between}.titleline h1{font-size:17px;margin:0}"
            ".date{font-size:13px}.to{margin:8px 0 4px}hr{border:0;border-top:1px solid #1F1F1D;"
            "margin:4px 0 18px}.sign{margin-top:40px}.sign p{margin:4px 0}"
            "@page{size:A4;margin:16mm}@media print{main{padding:0;max-width:none}}");
    // The three texts go into one arg() call, which replaces all markers in a single pass. With
    // chained calls, a "%2" or "%3" inside the title or body, such as in a clinic's name, would be
    // taken for a marker and filled in.
    return QStringLiteral(
               "<!doctype html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>%3</style></head><body><main>%2</main></body></html>")
        .arg(esc(title), body, style);
}

// A module without a label comes back as its own text, so the result may be a piece of the
// requested path and is escaped wherever it enters markup.
QString moduleLabel(const QString& module) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("lab-work"), QStringLiteral("أعمال المختبر")},
        {QStringLiteral("labs"), QStringLiteral("مختبراتي")},
        {QStringLiteral("suppliers"), QStringLiteral("الموردون")},
        {QStringLiteral("supply-orders"), QStringLiteral("طلبيات المستلزمات")},
        {QStringLiteral("expenses"), QStringLiteral("المصاريف")},
        {QStringLiteral("reports"), QStringLiteral("الدخل والتقارير")},
        {QStringLiteral("staff"), QStringLiteral("فريق العيادة")},
        {QStringLiteral("doctor-page"), QStringLiteral("صفحة الطبيب والحجز")},
        {QStringLiteral("ai-connect"), QStringLiteral("المساعد الذكي")},
        {QStringLiteral("profile"), QStringLiteral("إعدادات العيادة")}};
    return labels.value(module, module);
}

// "\z" ends the match at the very end: "$" would also accept a trailing newline.
const QRegularExpression& clinicPath() {
    // Capture 1 is the clinic's slug, capture 2 the rest with its leading slash:
    // "/clinic/abc/staff/x" gives "abc" and "/staff/x", and "/clinic/abc" gives an empty second
    // capture. A fourth segment, a capital letter or a trailing slash makes the whole path fail.
    static const QRegularExpression re(
        QStringLiteral("^/clinic/([a-z0-9-]{1,64})((?:/[a-z0-9_-]{1,64}){0,3})\\z"));
    return re;
}

const QRegularExpression& reportPath() {
    // The id must be exactly 26 lower-case letters or digits; the capture is then used as the
    // record's key in cl_medical_reports.
    static const QRegularExpression re(QStringLiteral("^/clinic-report/([0-9a-z]{26})\\z"));
    return re;
}

// Tab, carriage return and line feed fall below 0x20 and count; the space itself, 0x20, does not.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Expired, already used, made for another path or belonging to another clinic: the visitor gets
// the same page for each, so the answer does not tell which one it was.
Response denied() {
    return htmlResponse(403, page(QStringLiteral("الرابط غير صالح"),
                                  QStringLiteral("<h1>انتهت صلاحية هذا الرابط</h1><p>افتح الصفحة "
                                                 "من البرنامج من جديد.</p>")));
}

// Returns the first cookie of that name, or an empty string when the header has none;
// pageWorkspace treats empty as "no session".
QString cookieValue(const Request& req) {
    const QString header = req.headerText("Cookie");
    for (const QString& part : header.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        // The comparison includes the "=", so a cookie whose name merely begins with the same
        // letters is passed over. sizeof(kCookie) is 11, ten letters plus the closing zero, which
        // equals the length of "qv_session=": from "qv_session=abc" the result is "abc".
        if (p.startsWith(QLatin1String(kCookie) + QLatin1Char('=')))
            return p.mid(int(sizeof(kCookie)));
    }
    return {};
}

// The workspace the browser may see: from a valid single-use link for exactly this
// path (which also opens a session), else from the session cookie.
std::optional<qint64> pageWorkspace(ServerContext& ctx, const Request& req, Response& r) {
    // Both callers already hold the database mutex, and this function does not take it. When a
    // link is accepted, the new cookie is put into r, so the caller must answer with r or carry
    // its headers over.
    Db& db = ctx.store.db();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A link that is present decides alone: if it fails, the session cookie is not tried. An empty
    // "link=" counts as absent and leads to the cookie.
    if (const auto link = req.param("link"); link && !link->empty()) {
        const QString hash = crypto::sha256Hex(QByteArray::fromStdString(*link));
        // Checking and using up the link is one statement, so two requests with the same link
        // cannot both find used_at empty. No returned row means that at least one condition
        // failed. The expiry second itself still counts: a link with expires_at 1000 opens at 1000
        // and not at 1001.
        auto q =
            db.prepare("UPDATE web_links SET used_at = ? WHERE token_hash = ? AND "
                       "used_at IS NULL AND expires_at >= ? AND path = ? RETURNING workspace_id");
        // The arguments follow the question marks: the first now becomes used_at, the second is
        // compared with expires_at.
        q.args(now, hash, now, QString::fromStdString(req.path));
        if (!q.next()) return std::nullopt;
        const qint64 ws = q.int64(0);
        q.run();
        // The session gets a token of its own, so the value seen in the link's address is of no
        // use as a cookie. The table holds only the hash; the plain token exists only in the
        // cookie.
        const QString session = crypto::randomToken(32);
        db.prepare(
              "INSERT INTO web_sessions (token_hash, workspace_id, expires_at) VALUES (?, ?, ?)")
            .args(crypto::sha256Hex(session.toUtf8()), ws, now + kSessionSeconds)
            .run();
        // Path=/ makes the browser send the cookie to both /clinic/ and /clinic-report/ addresses.
        // SameSite=Lax still sends it when the user follows a link from elsewhere, but not with
        // requests that another site's page makes in the background.
        r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + session.toStdString() +
                                                 "; Path=/; HttpOnly; SameSite=Lax");
        return ws;
    }
    const QString session = cookieValue(req);
    if (session.isEmpty()) return std::nullopt;
    // The cookie is hashed before the lookup because only hashes are stored. Reading does not move
    // expires_at, so a session ends eight hours after its link was opened, however busy it was.
    auto q = db.prepare(
        "SELECT workspace_id FROM web_sessions WHERE token_hash = ? AND expires_at >= ?");
    q.args(crypto::sha256Hex(session.toUtf8()), now);
    if (!q.next()) return std::nullopt;
    return q.int64(0);
}

QString moduleBody(ServerContext& ctx, const Workspace& ws, const QString& module) {
    Db& db = ctx.store.db();
    if (module.isEmpty()) {
        QString links;
        // The menu offers six modules; other names are still answered when their address is typed.
        for (const char* m : {"reports", "staff", "profile", "suppliers", "expenses", "lab-work"})
            links += QStringLiteral("<li><a href=\"/clinic/%1/%2\">%3</a></li>")
                         .arg(ws.slug, QLatin1String(m), esc(moduleLabel(QLatin1String(m))));
        return QStringLiteral("<h1>%1</h1><ul>%2</ul>").arg(esc(ws.name), links);
    }
    QString html = QStringLiteral("<h1>%1</h1><p class=\"muted\">%2</p>")
                       .arg(esc(moduleLabel(module)), esc(ws.name));
    if (module == QLatin1String("reports")) {
        // Each figure is a scalar subquery, so all four come back in one row, and the numbered ?1
        // lets a single bound value serve them all. The amounts lie in the JSON of the version
        // that current points to by seq. SUM over no rows is NULL, which COALESCE turns into 0,
        // and json_extract gives NULL for a missing deleted_at as well as for a null one.
        auto q = db.prepare(
            "SELECT (SELECT COUNT(*) FROM current WHERE workspace_id = ?1 AND tbl = 'cl_patients'),"
            " (SELECT COUNT(*) FROM current WHERE workspace_id = ?1 AND tbl = 'cl_visits'),"
            " (SELECT COALESCE(SUM(json_extract(v.data, '$.total')), 0) FROM current c JOIN "
            "versions v ON v.seq = c.seq WHERE c.workspace_id = ?1 AND c.tbl = 'cl_invoices' AND "
            "json_extract(v.data, '$.deleted_at') IS NULL),"
            " (SELECT COALESCE(SUM(json_extract(v.data, '$.amount')), 0) FROM current c JOIN "
            "versions v ON v.seq = c.seq WHERE c.workspace_id = ?1 AND c.tbl = 'cl_payments')");
        q.args(ws.id);
        // The result needs no check for an empty clinic: a SELECT made of subqueries without a
        // FROM of its own yields one row even when nothing is counted.
        q.next();
        // Chaining arg() works here because every inserted value is a number and cannot contain a
        // marker. The format 'f' with 0 decimals prints 1234567.4 as 1234567; the default format
        // would switch to an exponent.
        html += QStringLiteral("<table><tr><th>المرضى</th><td>%1</td></tr><tr><th>الزيارات</th>"
                               "<td>%2</td></tr><tr><th>مجموع الفواتير</th><td>%3</td></tr>"
                               "<tr><th>الدفعات المنفصلة</th><td>%4</td></tr></table>")
                    .arg(q.int64(0))
                    .arg(q.int64(1))
                    .arg(q.real(2), 0, 'f', 0)
                    .arg(q.real(3), 0, 'f', 0);
    } else if (module == QLatin1String("staff")) {
        html += QStringLiteral("<table>");
        // Members are asked for by account, not by workspace. Each text field is escaped, and
        // is_active has to be a JSON true: a missing value reads as false and shows the member as
        // stopped.
        for (const QJsonValue& m : ctx.store.memberRecords(ws.accountId)) {
            const QJsonObject o = m.toObject();
            html +=
                QStringLiteral("<tr><td>%1</td><td dir=\"ltr\">%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(esc(o.value(QLatin1String("name")).toString()),
                         esc(o.value(QLatin1String("email")).toString()),
                         esc(o.value(QLatin1String("role")).toString()),
                         o.value(QLatin1String("is_active")).toBool() ? QStringLiteral("فعّال")
                                                                      : QStringLiteral("موقوف"));
        }
        html += QStringLiteral("</table>");
    } else {
        // Any other name the path pattern accepts, known or not, gets this general text and not a
        // 404.
        html += QStringLiteral("<p>هذه الصفحة من موقع حساب العيادة.</p>");
    }
    return html;
}

// The page of a report as the workstation prints its letter: the clinic's letterhead (name,
// place, phone), the kind and number with the issue date, the addressee, the same
// paragraphs (ReportWork::letter), the doctor and the signature line, in the typeface of the
// printed documents, which this server serves. The page has no print button of its own: the
// window that shows it, and every browser, has one.
QString reportLetter(ServerContext& ctx, qint64 workspaceId, const QJsonObject& report,
                     const QJsonObject& patient) {
    const QJsonObject ws = ctx.store.workspaceRecord(workspaceId);
    // Going through QVariant lets a number be read as text too, where QJsonValue::toString() would
    // return an empty string for it. Missing and blank values both end up empty, so the callers
    // need only isEmpty().
    const auto field = [](const QJsonObject& o, const char* key) {
        return o.value(QLatin1String(key)).toVariant().toString().trimmed();
    };
    QStringList place;
    // Only the filled parts are collected, so the joining dash appears only when both city and
    // address are there.
    for (const char* key : {"city", "address"})
        if (const QString v = field(ws, key); !v.isEmpty()) place << v;

    const QVariantMap row = report.toVariantMap();
    const QString title = ReportWork::kindLabel(field(report, "kind"));
    // Accepts the number stored as a JSON number or as text; a missing one prints as 0.
    const QString number =
        QString::number(report.value(QLatin1String("number")).toVariant().toLongLong());
    const auto issued = util::parseDate(row.value(QStringLiteral("issued_on")));
    const QString to = field(report, "addressed_to");

    QString doctor;
    const QString doctorId = field(report, "doctor_id");
    // Without the check for an empty doctorId, a member record that lacks an id would match a
    // report that names no doctor. When nobody matches, doctor stays empty and the letter leaves
    // out that line.
    if (const auto w = ctx.store.workspaceById(workspaceId); w && !doctorId.isEmpty())
        for (const QJsonValue& m : ctx.store.memberRecords(w->accountId))
            if (field(m.toObject(), "id") == doctorId) doctor = field(m.toObject(), "name");

    QString html = QStringLiteral("<header class=\"head\"><div class=\"clinic\">%1</div>")
                       .arg(esc(field(ws, "name")));
    if (!place.isEmpty())
        html += QStringLiteral("<div class=\"place\">%1</div>")
                    .arg(esc(place.join(QStringLiteral(" - "))));
    // The phone is marked left-to-right because the page runs right-to-left, which would otherwise
    // reorder a leading plus sign or groups of digits.
    if (const QString phone = field(ws, "phone"); !phone.isEmpty())
        html += QStringLiteral("<div class=\"place\" dir=\"ltr\">%1</div>").arg(esc(phone));
    html += QStringLiteral("</header><div class=\"titleline\"><h1>%1&nbsp;&nbsp;%2</h1>"
                           "<span class=\"date\" dir=\"ltr\">%3</span></div>")
                .arg(esc(title), esc(number),
                     issued ? issued->toString(QStringLiteral("yyyy/MM/dd")) : QString());
    html += QStringLiteral("<p class=\"to\">%1</p><hr>")
                .arg(esc(to.isEmpty() ? QStringLiteral("إلى من يهمه الأمر") : to));
    // Escaping comes before the line breaks are turned into tags; the other way round, the <br>
    // itself would be escaped and printed as text.
    for (const QString& paragraph : ReportWork::letter(row, patient.toVariantMap()))
        html += QStringLiteral("<p>%1</p>")
                    .arg(esc(paragraph).replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    html += QStringLiteral("<div class=\"sign\">");
    if (!doctor.isEmpty()) html += QStringLiteral("<p>الطبيب: %1</p>").arg(esc(doctor));
    html += QStringLiteral("<p>التوقيع والختم:</p></div>");
    // Title and number are passed unescaped because page() escapes its title; doing it here as
    // well would show entities such as &amp;amp; in the window's caption.
    return page(title + QLatin1Char(' ') + number, html, true);
}

} // namespace

Response handleWebLink(ServerContext& ctx, const Request& req) {
    const auto device = authenticate(ctx, req);
    if (!device) return unauthorized();
    const auto body = bodyObject(req);
    if (!body) return badRequest();
    // A missing path or one that is not a string becomes empty, matches neither pattern and ends
    // in the 422 below.
    const QString path = body->value(QLatin1String("path")).toString();
    if (hasControlCharacter(path)) return badRequest();
    const QString unavailable = QStringLiteral("هذه الصفحة غير متاحة.");

    // Taken only once the body has been parsed, then held to the end, so the workspace and report
    // that are checked are still the ones there when the link is inserted.
    const std::lock_guard lock(ctx.store.db().mutex());
    const auto ws = ctx.store.workspaceById(device->workspaceId);
    // A device can get links only for its own workspace: the slug must be that of its clinic, and
    // a report is looked up under its workspace id.
    if (const auto m = clinicPath().match(path); m.hasMatch()) {
        if (!ws || m.captured(1) != ws->slug) return errorResponse(422, unavailable);
    } else if (const auto r = reportPath().match(path); r.hasMatch()) {
        if (!rows::current(ctx.store, device->workspaceId, QStringLiteral("cl_medical_reports"),
                           r.captured(1)))
            return errorResponse(404, QStringLiteral("التقرير غير موجود على الحساب بعد."));
    } else {
        return errorResponse(422, unavailable);
    }
    // The plain token leaves in the reply and is not stored, so a lost link cannot be read back,
    // only replaced by a new one. The path is stored without the query, just as pageWorkspace
    // later compares it with req.path.
    const QString token = crypto::randomToken(32);
    ctx.store.db()
        .prepare("INSERT INTO web_links (token_hash, workspace_id, path, expires_at) VALUES (?, ?, "
                 "?, ?)")
        .args(crypto::sha256Hex(token.toUtf8()), device->workspaceId, path,
              QDateTime::currentSecsSinceEpoch() + ctx.opts.linkSeconds)
        .run();
    return jsonResponse(200, {{"url", ctx.baseUrl(req) + path + QStringLiteral("?link=") + token}});
}

Response handleClinicPage(ServerContext& ctx, const Request& req) {
    const auto m = clinicPath().match(QString::fromStdString(req.path));
    if (!m.hasMatch())
        return htmlResponse(
            404, page(QStringLiteral("غير موجود"), QStringLiteral("<h1>الصفحة غير موجودة</h1>")));
    // Held through the rendering as well, since moduleBody reads the same database.
    const std::lock_guard lock(ctx.store.db().mutex());
    Response r;
    const auto wsId = pageWorkspace(ctx, req, r);
    const auto ws = ctx.store.workspaceBySlug(m.captured(1));
    // A valid session for one clinic does not open another: the slug's workspace must be the one
    // the link or cookie stands for. The order matters, as both optionals are tested before they
    // are read.
    if (!wsId || !ws || ws->id != *wsId) return denied();
    // Only the first segment chooses the module: "/reports/2025" loses its slash and is cut to
    // "reports". For the bare clinic address it stays empty, which selects the menu.
    const QString module = m.captured(2).mid(1).section(QLatin1Char('/'), 0, 0);
    const QString title = module.isEmpty() ? ws->name : moduleLabel(module);
    // The page is copied into r and not returned directly, because r may hold the Set-Cookie
    // header of a session just opened; without it the links inside the page would be refused.
    const Response html = htmlResponse(200, page(title, moduleBody(ctx, *ws, module)));
    r.status = html.status;
    r.contentType = html.contentType;
    r.body = html.body;
    return r;
}

Response handleReportPage(ServerContext& ctx, const Request& req) {
    const auto m = reportPath().match(QString::fromStdString(req.path));
    if (!m.hasMatch()) return denied();
    const std::lock_guard lock(ctx.store.db().mutex());
    Response r;
    const auto wsId = pageWorkspace(ctx, req, r);
    if (!wsId) return denied();
    // The lookup is bound to the visitor's workspace, so the id of another clinic's report is
    // answered as not found.
    const auto report =
        rows::current(ctx.store, *wsId, QStringLiteral("cl_medical_reports"), m.captured(1));
    if (!report)
        return htmlResponse(
            404, page(QStringLiteral("غير موجود"), QStringLiteral("<h1>التقرير غير موجود</h1>")));
    // A patient who cannot be found does not stop the letter: an empty object is passed on in its
    // place.
    const auto patient = rows::current(ctx.store, *wsId, QStringLiteral("cl_patients"),
                                       report->value(QLatin1String("patient_id")).toString());
    r.contentType = "text/html; charset=utf-8";
    r.body = reportLetter(ctx, *wsId, *report, patient.value_or(QJsonObject())).toStdString();
    return r;
}

Response handleFont(ServerContext&, const Request& req) {
    // Takes what follows the last slash, whatever stands before it, and looks it up in Qt's ":/"
    // resource tree, so the fonts come from resources and not from a folder on disk.
    const QString name = QString::fromStdString(req.path).section(QLatin1Char('/'), -1);
    QFile file(QStringLiteral(":/fonts/") + name);
    if (name.contains(QLatin1Char('/')) || !file.open(QIODevice::ReadOnly))
        return htmlResponse(
            404, page(QStringLiteral("غير موجود"), QStringLiteral("<h1>الصفحة غير موجودة</h1>")));
    Response r;
    r.contentType = "font/ttf";
    const QByteArray bytes = file.readAll();
    // Copied with its length, since font data contains zero bytes at which a plain C string would
    // end.
    r.body.assign(bytes.constData(), size_t(bytes.size()));
    // 604800 seconds are seven days. A font replaced under the same name may therefore go
    // unnoticed by a browser for up to a week.
    r.headers.emplace_back("Cache-Control", "public, max-age=604800");
    return r;
}

Response handleHome(ServerContext&, const Request&) {
    return htmlResponse(200,
                        page(QStringLiteral("كورفيل للعيادات"),
                             QStringLiteral("<h1>خادم حسابات كورفيل للعيادات</h1>"
                                            "<p>هذا الخادم يخدم برنامج العيادة على أجهزتها.</p>")));
}
