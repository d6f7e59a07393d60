// The HTTP front of the server: routes, request adaptation, error containment (a 5xx
// answer never carries internal details) and the listening socket.
#include "http.h"

#include "crypto.h"
#include "handlers.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <httplib.h>

#include <csignal>
#include <cstdio>
#include <iostream>

Response jsonResponse(int status, const QJsonObject& body) {
    Response r;
    r.status = status;
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
    return r;
}

Response errorResponse(int status, const QString& message, QJsonObject extra) {
    extra.insert(QStringLiteral("message"), message);
    return jsonResponse(status, extra);
}

Response htmlResponse(int status, const QString& html) {
    Response r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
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
    if (req.body.empty()) return QJsonObject();
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString ServerContext::baseUrl(const Request& req) const {
    if (!opts.publicUrl.isEmpty()) return opts.publicUrl;
    const QString scheme =
        opts.tlsCert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    static const QRegularExpression safeHost(
        QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$|^\\[[0-9A-Fa-f:.]+\\](:[0-9]{1,5})?$"));
    const QString host = req.headerText("Host");
    if (safeHost.match(host).hasMatch()) return scheme + QStringLiteral("://") + host;
    return scheme + QStringLiteral("://") + opts.host + QLatin1Char(':') +
           QString::number(opts.port);
}

std::optional<Device> authenticate(ServerContext& ctx, const Request& req) {
    QString token = req.headerText("X-Device-Token").trimmed();
    const QString bearer = req.headerText("Authorization").trimmed();
    if (token.isEmpty() && bearer.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        token = bearer.mid(7).trimmed();
    if (token.isEmpty() || token.size() > 200) return std::nullopt;
    const std::lock_guard lock(ctx.store.db().mutex());
    return ctx.store.deviceByTokenHash(crypto::sha256Hex(token.toUtf8()));
}

namespace {

using Handler = Response (*)(ServerContext&, const Request&);

void reply(const Response& r, httplib::Response& res) {
    res.status = r.status;
    for (const auto& [k, v] : r.headers)
        res.set_header(k, v);
    if (r.filePath.isEmpty()) {
        res.set_content(r.body, r.contentType);
        return;
    }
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
            const QByteArray chunk = file->read(qint64(std::min<size_t>(length, 1 << 20)));
            if (chunk.isEmpty()) return false;
            sink.write(chunk.constData(), size_t(chunk.size()));
            return true;
        });
}

httplib::Server::Handler route(ServerContext& ctx, Handler handler) {
    return [&ctx, handler](const httplib::Request& in, httplib::Response& out) {
        Request req{in.method,
                    in.path,
                    in.body,
                    in.remote_addr,
                    {in.matches.begin(), in.matches.end()},
                    [&in](const char* name) { return in.get_header_value(name); },
                    [&in](const char* name) -> std::optional<std::string> {
                        if (!in.has_param(name)) return std::nullopt;
                        return in.get_param_value(name);
                    }};
        reply(handler(ctx, req), out);
    };
}

void addRoutes(httplib::Server& s, ServerContext& ctx) {
    const std::string api = "/api/desktop/";
    s.Post(api + "pair", route(ctx, handlePair));
    s.Post(api + "verify", route(ctx, handleVerify));
    s.Post(api + "unpair", route(ctx, handleUnpair));
    s.Post(api + "push", route(ctx, handlePush));
    s.Get(api + "changes", route(ctx, handleChanges));
    s.Get(api + "notices", route(ctx, handleNotices));
    s.Post(api + "notices/read", route(ctx, handleNoticesRead));
    s.Post(api + "web-link", route(ctx, handleWebLink));
    s.Get(api + "contact", route(ctx, handleContact));
    s.Get(api + "file/([^/]*)", route(ctx, handleFile));
    s.Get(api + "latest", route(ctx, handleLatest));
    s.Get(R"(/downloads/(\d+)/([A-Za-z0-9._-]+))", route(ctx, handleDownload));
    s.Get(R"(/clinic/.*)", route(ctx, handleClinicPage));
    s.Get(R"(/clinic-report/.*)", route(ctx, handleReportPage));
    s.Get("/", route(ctx, handleHome));

    s.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            // The cause goes to the operator's log only; the answer stays generic.
            try {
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
        if (!res.body.empty()) return;
        if (res.status == 404)
            res.set_content(R"({"message":"غير موجود."})", "application/json; charset=utf-8");
        else if (res.status >= 500)
            res.set_content(R"({"message":"الخادم مشغول حالياً. سنعيد المحاولة تلقائياً."})",
                            "application/json; charset=utf-8");
    });
}

httplib::Server* g_server = nullptr;

void onSignal(int) {
    if (g_server) g_server->stop();
}

} // namespace

int serve(const ServerOptions& opts) {
    Store store(opts.dataDir);
    ServerContext ctx{store, opts, {}};

    std::unique_ptr<httplib::Server> server;
    if (!opts.tlsCert.isEmpty() || !opts.tlsKey.isEmpty()) {
        auto tls = std::make_unique<httplib::SSLServer>(opts.tlsCert.toLocal8Bit().constData(),
                                                        opts.tlsKey.toLocal8Bit().constData());
        if (!tls->is_valid()) {
            std::cerr << "cannot load the TLS certificate or key" << std::endl;
            return 1;
        }
        server = std::move(tls);
    } else {
        server = std::make_unique<httplib::Server>();
    }
    server->set_payload_max_length(size_t(400) * 1024 * 1024);
    server->set_read_timeout(90, 0);
    server->set_write_timeout(90, 0);
    addRoutes(*server, ctx);

    const std::string host = opts.host.toStdString();
    int port = opts.port;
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
    ctx.opts.port = port;
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::printf("listening on %s://%s:%d\n", opts.tlsCert.isEmpty() ? "http" : "https",
                shownHost.c_str(), port);
    std::fflush(stdout);

    g_server = server.get();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    server->listen_after_bind();
    g_server = nullptr;
    return 0;
}
