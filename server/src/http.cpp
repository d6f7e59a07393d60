// The HTTP front of the server: routes, request adaptation, error containment (a 5xx
// answer never carries internal details) and the listening socket.
#include "http.h"

#include "connection.h"
#include "crypto.h"
#include "handlers.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

// Puts the account server on the network: serve opens the store, binds the socket and listens
// until a signal stops it. Each request first meets checkRequest, which sets its body limit in the
// connection's state before any body is read. The matching route then copies it into a Request,
// checks device and member when the call touches workspace data, runs the handler and sends the
// result through reply. Token lookups and last-use stamps share the store's database, so they run
// under its mutex. The routes hold the context by reference, so it must live as long as the
// server.
Response jsonResponse(int status, const QJsonObject& body) {
    Response r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return r;
}

// The message goes in last and so replaces any "message" key in `extra`; other keys, such as
// "reason", are kept.
Response errorResponse(int status, const QString& message, QJsonObject extra) {
    extra.insert(QStringLiteral("message"), message);
    return jsonResponse(status, extra);
}

Response htmlResponse(int status, const QString& html) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    // toStdString() gives UTF-8, which matches the charset declared above.
    r.body = html.toStdString();
    return r;
}

Response badRequest() {
    return errorResponse(400, QStringLiteral("طلب غير صالح."));
}

Response unauthorized() {
    return errorResponse(401, QStringLiteral("انتهى ربط هذا الجهاز. سجّل الدخول من جديد."));
}

std::optional<QJsonObject> bodyObject(const Request& req) {
    // An empty body counts as an empty object, so a call without parameters need not send "{}".
    if (req.body.empty()) return QJsonObject();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
    // Valid JSON that is an array is refused as well, so handlers can look up keys straight away.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString ServerContext::baseUrl(const Request& req) const {
    // A configured public address is used exactly as written, which matters behind a proxy, where
    // the local host and port mean nothing to the client.
    if (!opts.publicUrl.isEmpty()) return opts.publicUrl;
    const QString scheme =
        opts.tlsCert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    // On a wildcard address, the address this connection reached stands for the server.
    const bool wildcard = opts.host.isEmpty() || opts.host == QLatin1String("0.0.0.0") ||
                          opts.host == QLatin1String("::");
    QString host = wildcard ? QString::fromStdString(req.localAddr) : opts.host;
    const int port = wildcard && req.localPort > 0 ? req.localPort : opts.port;
    // An IPv4 connection on an IPv6 socket shows its address as "::ffff:" and the dotted form; the
    // prefix is seven characters long. The dot test leaves true IPv6 addresses alone.
    if (host.startsWith(QLatin1String("::ffff:")) && host.contains(QLatin1Char('.')))
        host = host.mid(7);
    // A colon still left means IPv6, which needs brackets to keep its colons apart from the port.
    // This has to follow the step above, or a mapped IPv4 address would be bracketed too.
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

// Seconds since the epoch, moved by the configured offset. Code that compares times should use
// this and not the system clock, so that the offset applies throughout.
qint64 ServerContext::now() const {
    return QDateTime::currentSecsSinceEpoch() + opts.clockOffsetSeconds;
}

namespace {

// Pulls read on connections of their own, at most this many at a time.
constexpr int kReadConnections = 8;
// A device's last use is written at most this often.
constexpr qint64 kLastUseSeconds = 60;

QString bearerToken(const std::string& deviceHeader, const std::string& authorization) {
    QString token = QString::fromStdString(deviceHeader).trimmed();
    const QString bearer = QString::fromStdString(authorization).trimmed();
    // The device header wins; Authorization is read only when that is empty. "Bearer " is seven
    // characters and matches in any case.
    if (token.isEmpty() && bearer.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        token = bearer.mid(7).trimmed();
    // An overlong value counts as no token at all, so it is never hashed or looked up.
    if (token.size() > 200) return {};
    return token;
}

QString bearerToken(const Request& req) {
    return bearerToken(req.header("X-Device-Token"), req.header("Authorization"));
}

// The caller holds the database mutex.
void noteUse(ServerContext& ctx, const Device& device) {
    const qint64 now = ctx.now();
    // A device not seen since the start gets an entry of 0 here, so its first use is always
    // written. The map is shared between requests and relies on the same mutex as the database.
    qint64& written = ctx.lastUseWritten[device.id];
    // Spares the database a write on every request: after a write at second 1000, the next one
    // comes at 1060 at the earliest.
    if (now - written < kLastUseSeconds) return;
    written = now;
    const QString at =
        QDateTime::fromSecsSinceEpoch(now, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    ctx.store.db()
        .prepare("UPDATE devices SET last_seen_at = ? WHERE id = ?")
        .args(at, device.id)
        .run();
}

} // namespace

std::optional<Device> authenticate(ServerContext& ctx, const Request& req) {
    // Data routes have already looked the device up in dataAccess, so no second query is made. On
    // other routes the token is checked here, without regard to the member's state.
    if (req.device) return req.device;
    const QString token = bearerToken(req);
    if (token.isEmpty()) return std::nullopt;
    // The store looks tokens up by hash. Hashing comes before the lock so that the mutex is held
    // only for the query.
    const QString hash = crypto::sha256Hex(token.toUtf8());
    const std::lock_guard lock(ctx.store.db().mutex());
    return ctx.store.deviceByTokenHash(hash);
}

// Gives either a device or the refusal to send: 401 when the token is missing or unknown, 403 when
// the device is known but its member is gone or inactive.
Access dataAccess(ServerContext& ctx, const Request& req) {
    const QString token = bearerToken(req);
    if (token.isEmpty()) return {std::nullopt, unauthorized()};
    const QString hash = crypto::sha256Hex(token.toUtf8());
    const std::lock_guard lock(ctx.store.db().mutex());
    const auto device = ctx.store.deviceByTokenHash(hash);
    if (!device) return {std::nullopt, unauthorized()};
    // Runs under the lock taken above, as noteUse requires, and before the member check, so a
    // device refused for its member still counts as used.
    noteUse(ctx, *device);
    const auto member = ctx.store.memberById(device->memberId);
    if (!member || !member->active)
        return {std::nullopt,
                errorResponse(403,
                              QStringLiteral("أُوقف حساب آخر مستخدم دخل على هذا الجهاز. "
                                             "ادخل بحساب مستخدم فعّال."),
                              {{"reason", "member_inactive"}})};
    return {device, {}};
}

namespace {

using Handler = Response (*)(ServerContext&, const Request&);

void reply(const Response& r, httplib::Response& res) {
    res.status = r.status;
    for (const auto& [k, v] : r.headers)
        res.set_header(k, v);
    // A response without a file path is sent from memory; otherwise `body` is ignored and the file
    // is streamed.
    if (r.filePath.isEmpty()) {
        res.set_content(r.body, r.contentType);
        return;
    }
    // Shared because the content provider runs after this function has returned; the lambda's copy
    // keeps the file open until the answer is finished.
    auto file = std::make_shared<QFile>(r.filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content(R"({"message":"الملف غير موجود."})", "application/json; charset=utf-8");
        return;
    }
    const auto size = size_t(file->size());
    res.set_content_provider(
        size, r.contentType, [file](size_t offset, size_t length, httplib::DataSink& sink) {
            file->seek(qint64(offset));
            // At most 1 MiB is read per call and the library asks again from the new offset, so a
            // file of 2.5 MiB takes three reads and is never held whole in memory.
            const QByteArray chunk = file->read(qint64(std::min<size_t>(length, 1 << 20)));
            // Nothing left to read before the announced size, for example in a file cut short
            // meanwhile; false ends the transfer.
            if (chunk.isEmpty()) return false;
            sink.write(chunk.constData(), size_t(chunk.size()));
            return true;
        });
}

// `data`: the call reads or writes the workspace's data, so its device must be live and
// governed by an active member before the handler runs.
httplib::Server::Handler route(ServerContext& ctx, Handler handler, bool data = false) {
    return [&ctx, handler, data](const httplib::Request& in, httplib::Response& out) {
        // The header and parameter functions refer to `in`, so the Request must not be kept beyond
        // this call. Among the matches, index 0 is the whole path and the route's groups start at
        // 1.
        Request req{in.method,
                    in.path,
                    in.body,
                    in.remote_addr,
                    in.local_addr,
                    in.local_port,
                    {in.matches.begin(), in.matches.end()},
                    [&in](const char* name) { return in.get_header_value(name); },
                    [&in](const char* name) -> std::optional<std::string> {
                        // Keeps a parameter that is absent apart from one that is present but
                        // empty.
                        if (!in.has_param(name)) return std::nullopt;
                        return in.get_param_value(name);
                    },
                    std::nullopt};
        if (data) {
            Access access = dataAccess(ctx, req);
            if (!access.device) return reply(access.refusal, out);
            // Passed on with the request, so authenticate in the handler returns this device
            // without another lookup.
            req.device = std::move(access.device);
        }
        reply(handler(ctx, req), out);
    };
}

const char kJson[] = "application/json; charset=utf-8";

bool hasControlCharacter(const std::string& text) {
    // The cast matters where char is signed: the bytes of Arabic text in UTF-8 would be negative
    // there and count as below 0x20.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return quint8(c) < 0x20 || quint8(c) == 0x7f; });
}

// Whether the request carries the token of a live device.
bool fromLiveDevice(ServerContext& ctx, const httplib::Request& req) {
    const QString token =
        bearerToken(req.get_header_value("X-Device-Token"), req.get_header_value("Authorization"));
    if (token.isEmpty()) return false;
    const QString hash = crypto::sha256Hex(token.toUtf8());
    const std::lock_guard lock(ctx.store.db().mutex());
    return ctx.store.deviceByTokenHash(hash).has_value();
}

// Runs before a request's body is read: settles how large the body may be, and refuses
// what must not be read at all. A refused request's body stays unread, so its
// connection closes after the answer. Only a push may be large, only when it declares
// its length, and only from a linked device: nobody else makes the server hold a body
// of that size.
httplib::Server::HandlerResponse checkRequest(ServerContext& ctx, const httplib::Request& req,
                                              httplib::Response& res) {
    conn::RequestState& state = conn::current();
    const bool push = req.path == "/api/desktop/push";
    const bool declared = req.has_header("Content-Length");
    // A push that does not declare its length falls back to the small limit, since its size cannot
    // be judged beforehand.
    state.maxBody = push && declared ? limits::kMaxPushBodyBytes : limits::kMaxSmallBodyBytes;
    const auto refuse = [&](int status, const char* body) {
        res.status = status;
        res.set_header("Connection", "close");
        res.set_content(body, kJson);
        // The header tells the client and this flag tells the connection code; the unread body
        // would otherwise be taken for the next request.
        state.closeAfter = true;
        return httplib::Server::HandlerResponse::Handled;
    };
    // The path is printed in the error log, where a line break in it would split the entry.
    if (hasControlCharacter(req.path)) return refuse(400, R"({"message":"طلب غير صالح."})");
    // Two ways of framing one body: whichever the server chose, a proxy may choose the other.
    if (declared && req.has_header("Transfer-Encoding"))
        return refuse(400, R"({"message":"طلب غير صالح."})");
    // A compressed body could grow far past its size on the wire once inflated.
    const std::string encoding = req.get_header_value("Content-Encoding");
    // "identity" means not encoded, so it is let through like a missing header.
    if (!encoding.empty() && encoding != "identity")
        return refuse(415, R"({"message":"ترميز الطلب غير مدعوم."})");
    if (declared) {
        const std::string text = req.get_header_value("Content-Length");
        // Eighteen digits always fit in 64 bits, so stoll below cannot overflow or throw. The
        // empty text needs its own test because all_of is true for it; signs and spaces fail the
        // digit test.
        bool ok =
            !text.empty() && text.size() <= 18 &&
            std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!ok) return refuse(400, R"({"message":"طلب غير صالح."})");
        const qint64 length = std::stoll(text);
        if (length > state.maxBody)
            return refuse(413, R"({"message":"حجم الطلب أكبر من المسموح."})");
        // The token is looked up this early only for large pushes; small ones are checked by
        // dataAccess once their body has been read.
        if (push && length > limits::kMaxSmallBodyBytes && !fromLiveDevice(ctx, req))
            return refuse(401, R"({"message":"انتهى ربط هذا الجهاز. سجّل الدخول من جديد."})");
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// The `true` argument marks the calls on workspace data, which go through dataAccess before their
// handler. Leaving it out on a new data route would skip the check for an active member.
void addRoutes(httplib::Server& s, ServerContext& ctx) {
    const std::string api = "/api/desktop/";
    s.Post(api + "pair", route(ctx, handlePair));
    s.Post(api + "verify", route(ctx, handleVerify));
    s.Post(api + "unpair", route(ctx, handleUnpair));
    s.Post(api + "push", route(ctx, handlePush, true));
    s.Get(api + "changes", route(ctx, handleChanges, true));
    s.Get(api + "notices", route(ctx, handleNotices, true));
    s.Post(api + "notices/read", route(ctx, handleNoticesRead, true));
    s.Post(api + "web-link", route(ctx, handleWebLink, true));
    s.Get(api + "contact", route(ctx, handleContact));
    // The group stops at a slash, so the name handed to the handler is always a single path
    // segment.
    s.Get(api + "file/([^/]*)", route(ctx, handleFile, true));
    s.Get(api + "latest", route(ctx, handleLatest));
    s.Get(R"(/downloads/(\d+)/([A-Za-z0-9._-]+))", route(ctx, handleDownload));
    s.Get(R"(/clinic/.*)", route(ctx, handleClinicPage));
    s.Get(R"(/clinic-report/.*)", route(ctx, handleReportPage));
    s.Get(R"(/assets/fonts/([A-Za-z-]+\.ttf))", route(ctx, handleFont));
    s.Get("/", route(ctx, handleHome));

    s.set_pre_routing_handler([&ctx](const httplib::Request& req, httplib::Response& res) {
        return checkRequest(ctx, req, res);
    });
    // A client that asks before sending its body hears the refusal instead of "go on".
    s.set_expect_100_continue_handler([&ctx](const httplib::Request& req, httplib::Response& res) {
        // Any value other than 100 is sent as the final answer, so the client never starts on the
        // body.
        return checkRequest(ctx, req, res) == httplib::Server::HandlerResponse::Handled ? res.status
                                                                                        : 100;
    });
    // No answer is ever sniffed into another type than the one it declares.
    s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
    s.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            // The cause goes to the operator's log only; the answer stays generic.
            try {
                // The exception can only be inspected by throwing it again; the second catch
                // covers types that do not derive from std::exception.
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                std::cerr << "error in " << req.method << ' ' << req.path << ": " << e.what()
                          << std::endl;
            } catch (...) {
                std::cerr << "error in " << req.method << ' ' << req.path << std::endl;
            }
            res.status = 500;
            res.set_content(R"({"message":"الخادم مشغول حالياً. سنعيد المحاولة تلقائياً."})",
                            "application/json; charset=utf-8");
        });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Tested before the body check below, so the 413 replaces whatever answer was already set.
        if (conn::current().bodyTooLarge) {
            // A body without a declared length grew past its limit while it was read.
            res.status = 413;
            res.set_header("Connection", "close");
            res.set_content(R"({"message":"حجم الطلب أكبر من المسموح."})", kJson);
            return;
        }
        // A handler's own error text is kept; only empty answers get a general message, and only
        // for 404 and the 5xx codes.
        if (!res.body.empty()) return;
        if (res.status == 404)
            res.set_content(R"({"message":"غير موجود."})", "application/json; charset=utf-8");
        else if (res.status >= 500)
            res.set_content(R"({"message":"الخادم مشغول حالياً. سنعيد المحاولة تلقائياً."})",
                            "application/json; charset=utf-8");
    });
}

// Does not own the server. A signal handler takes no context, so this global is its only way to
// reach it; it is null except around listening.
httplib::Server* g_server = nullptr;

void onSignal(int) {
    if (g_server) g_server->stop();
}

} // namespace

int serve(const ServerOptions& opts) {
    Store store(opts.dataDir);
    ServerContext ctx{
        store,
        opts,
        {},
        {},
        std::make_unique<ReadPool>(store.dir() + QStringLiteral("/quorvel.db"), kReadConnections)};
    // Writing to a connection the client has closed would otherwise end the whole process; with
    // the signal ignored, the write just reports an error.
    std::signal(SIGPIPE, SIG_IGN);

    conn::Settings settings;
    settings.workers = opts.workers;
    settings.headerSeconds = opts.headerSeconds;
    const std::unique_ptr<httplib::Server> server =
        conn::makeServer(settings, opts.tlsCert, opts.tlsKey);
    if (!server) return 1;
    addRoutes(*server, ctx);

    const std::string host = opts.host.toStdString();
    int port = opts.port;
    // Port 0 lets the system choose a free port, and the call returns the one chosen. Both
    // branches report failure as -1, so one test below serves them.
    if (port == 0) {
        port = server->bind_to_any_port(host);
        if (port < 0) port = -1;
    } else if (!server->bind_to_port(host, port)) {
        port = -1;
    }
    if (port < 0) {
        std::cerr << "cannot listen on " << host << ':' << opts.port << std::endl;
        return 1;
    }
    conn::widenBacklog(*server);
    // baseUrl builds links from this value; after a start with port 0 it would otherwise put 0 in
    // them.
    ctx.opts.port = port;
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("listening on %s://%s:%d\n", opts.tlsCert.isEmpty() ? "http" : "https",
                shownHost.c_str(), port);
    // Output to a pipe or file is buffered, so a program waiting for this line would not see it
    // while the server runs.
    std::fflush(stdout);

    // Set before the handlers are installed, so a signal that arrives at once already finds the
    // server to stop.
    g_server = server.get();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Blocks here until onSignal calls stop or listening fails.
    server->listen_after_bind();
    // Cleared before the server is destroyed at the end of this function, so a late signal does
    // nothing instead of using a dead object.
    g_server = nullptr;
    return 0;
}
