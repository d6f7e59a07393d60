// Runs the real quorvel-server binary on 127.0.0.1 with a free port and a temporary data
// directory, and talks to it over HTTP.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

struct Reply {
    int status = 0;
    QJsonObject json;
    QByteArray raw;
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] QByteArray header(const QByteArray& name) const;
};

class ServerFixture final {
public:
    // Whether the demo brings its living clinic (patients, appointments, money) or only the
    // account, workspaces and members that most tests start from.
    enum class Clinic { none, seeded };
    // Seeds the demo (cheap password hashing for speed) and starts `serve` with extra args.
    explicit ServerFixture(const QStringList& serveArgs = {}, Clinic clinic = Clinic::none);
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    [[nodiscard]] bool ok() const { return m_port > 0; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString base() const;
    // The server's resident memory in KiB, from /proc.
    [[nodiscard]] qint64 residentKiB() const;
    // Stops the server and starts it again on the same data with other `serve` options.
    bool restart(const QStringList& serveArgs);
    [[nodiscard]] QString dataDir() const { return m_dir.path(); }
    [[nodiscard]] const QJsonObject& demo() const { return m_demo; }
    [[nodiscard]] QString password(const QString& email) const;

    // Runs "quorvel-server <args>" to completion; returns its standard output.
    static QByteArray run(const QStringList& args, int* exitCode = nullptr);
    QJsonObject admin(const QStringList& args) const;

    Reply get(const QString& path, const QString& token = {}, const QUrlQuery& query = {});
    Reply post(const QString& path, const QJsonObject& body, const QString& token = {});
    // GET of an absolute URL with this fixture's network manager (keeps cookies).
    Reply fetch(const QString& url);

    // Posts every body at once, each on a connection of its own; the answers in order.
    QList<Reply> postAtOnce(const QString& path, const QList<QJsonObject>& bodies,
                            const QString& token = {});
    // Sends bytes exactly as given on a new connection and reads the answer until the
    // server closes the connection or `waitMs` pass without a byte.
    Reply raw(const QByteArray& request, int waitMs = 3000);

    // Pairs as the member (with the workspace slug when given); returns the token or "".
    QString pair(const QString& email, const QString& slug = QStringLiteral("shifa-dental"));

    // Pulls every page after `since`; merges rows and children and returns the first
    // page's fields plus "pages" (count), "rows" and "children".
    QJsonObject pullAll(const QString& token, const QString& since = {}, int* pages = nullptr);

private:
    bool start(const QStringList& serveArgs);
    Reply send(const QString& method, const QUrl& url, const QByteArray& body,
               const QString& token);
    static QNetworkRequest request(const QUrl& url, const QString& token);

    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
    QJsonObject m_demo;
    std::unique_ptr<QNetworkAccessManager> m_net;
};

// A fresh lower-case ULID for test rows.
QString ulid();

// An HTTP answer as bytes (status line, headers, body) taken apart.
Reply parseAnswer(const QByteArray& bytes);
