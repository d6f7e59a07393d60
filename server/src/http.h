// The server's view of an HTTP exchange, independent of the HTTP library, and the
// shared context every handler receives.
#pragma once

#include "read_pool.h"
#include "request_limits.h"
#include "store.h"
#include "throttle.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Request {
    std::string method;
    std::string path;
    const std::string& body;
    std::string remoteAddr;
    // The address and port this connection reached on the server (from the socket).
    std::string localAddr;
    int localPort = 0;
    std::vector<std::string> matches;
    std::function<std::string(const char*)> header;
    std::function<std::optional<std::string>(const char*)> param;
    // The device of a data call, once the front has checked its access.
    std::optional<Device> device;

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
    QString publicUrl;     // absolute base for links; else the listening address
    int pageSize = 500;    // rows per pull page
    int linkSeconds = 120; // lifetime of a signed web link
    int workers = limits::kDefaultWorkers;
    // How long a superseded row version is kept, so that a running pull keeps reading
    // the snapshot it started with.
    qint64 keepVersionsSeconds = 12 * 3600;
    // For the test suite only: a shorter header deadline, and a clock set ahead.
    int headerSeconds = limits::kHeaderSeconds;
    qint64 clockOffsetSeconds = 0;
};

struct ServerContext {
    Store& store;
    ServerOptions opts;
    Throttle throttle;
    // Device id -> when its last use was last written; guarded by the database mutex.
    QHash<qint64, qint64> lastUseWritten;
    // Read connections for pulls.
    std::unique_ptr<ReadPool> readers;

    // The absolute base address ("http://host:port") to put into links: the public
    // address when one is configured, else the address the server listens on. Never
    // anything the client sends.
    [[nodiscard]] QString baseUrl(const Request& req) const;
    // The server's clock in seconds since the epoch.
    [[nodiscard]] qint64 now() const;
};

// The device of the bearer token (Authorization or X-Device-Token), if it is live; on a
// data call, the device the front has already checked.
std::optional<Device> authenticate(ServerContext& ctx, const Request& req);

// A data call's device, or the answer refusing the call: 401 without a live token, 403
// with reason "member_inactive" when the member who governs the device (who paired it or
// last signed in on it) is no longer active. Records the device's last use.
struct Access {
    std::optional<Device> device;
    Response refusal;
};
Access dataAccess(ServerContext& ctx, const Request& req);

// Runs the server until it is stopped; returns the process exit code.
int serve(const ServerOptions& opts);
