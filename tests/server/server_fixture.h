// Runs the real quorvel-server binary on 127.0.0.1 with a free port and a temporary data
// directory, and talks to it over HTTP.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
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
    // Seeds the demo (cheap password hashing for speed) and starts `serve` with extra args.
    explicit ServerFixture(const QStringList& serveArgs = {});
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    [[nodiscard]] bool ok() const { return m_port > 0; }
    [[nodiscard]] QString base() const;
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

    // Pairs as the member (with the workspace slug when given); returns the token or "".
    QString pair(const QString& email, const QString& slug = QStringLiteral("shifa-dental"));

    // Pulls every page after `since`; merges rows and children and returns the first
    // page's fields plus "pages" (count), "rows" and "children".
    QJsonObject pullAll(const QString& token, const QString& since = {}, int* pages = nullptr);

private:
    Reply send(const QString& method, const QUrl& url, const QByteArray& body,
               const QString& token);

    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
    QJsonObject m_demo;
    std::unique_ptr<QNetworkAccessManager> m_net;
};

// A fresh lower-case ULID for test rows.
QString ulid();
