// The server's view of an HTTP exchange, independent of the HTTP library, and the
// shared context every handler receives.
#pragma once

#include "store.h"
#include "throttle.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Request {
    std::string method;
    std::string path;
    const std::string& body;
    std::string remoteAddr;
    std::vector<std::string> matches;
    std::function<std::string(const char*)> header;
    std::function<std::optional<std::string>(const char*)> param;

    [[nodiscard]] QString headerText(const char* name) const {
        return QString::fromStdString(header(name));
    }
};

struct Response {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, the body is streamed from this file instead.
    QString filePath;
};

Response jsonResponse(int status, const QJsonObject& body);
// An error answer with an Arabic message and optional extra fields.
Response errorResponse(int status, const QString& message, QJsonObject extra = {});
Response htmlResponse(int status, const QString& html);

struct ServerOptions {
    QString dataDir;
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString tlsCert;
    QString tlsKey;
    QString publicUrl;     // absolute base for links; else taken from the request
    int pageSize = 500;    // rows per pull page
    int linkSeconds = 120; // lifetime of a signed web link
};

struct ServerContext {
    Store& store;
    ServerOptions opts;
    Throttle throttle;

    // The absolute base address ("http://host:port") to put into links for this request.
    [[nodiscard]] QString baseUrl(const Request& req) const;
};

// The device of the bearer token (Authorization or X-Device-Token), if it is live.
std::optional<Device> authenticate(ServerContext& ctx, const Request& req);

// Runs the server until it is stopped; returns the process exit code.
int serve(const ServerOptions& opts);
