// Server process, fault proxy and station helpers of the end-to-end tests.
#include "e2e.h"

#include "desk/core/db/local_db.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

namespace e2e {

namespace {

QString serverBin() {
    const QString bin = qEnvironmentVariable("QUORVEL_SERVER_BIN");
    if (bin.isEmpty()) throw std::runtime_error("QUORVEL_SERVER_BIN is not set");
    return bin;
}

QJsonObject runJson(const QStringList& args) {
    QProcess p;
    p.start(serverBin(), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error(("quorvel-server " + args.join(' ') +
                                  " failed: " + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    const QByteArray out = p.readAllStandardOutput();
    const qsizetype brace = out.indexOf('{');
    return QJsonDocument::fromJson(brace >= 0 ? out.mid(brace) : out).object();
}

} // namespace

// ---- server ------------------------------------------------------------------------------

Server::Server() = default;

Server::~Server() {
    stop();
}

QJsonObject Server::demo(const QString& password) {
    return runJson({"demo", "--data", m_dir.path(), "--password", password, "--no-clinic"});
}

QJsonObject Server::admin(const QStringList& args) {
    return runJson(QStringList{"admin", "--data", m_dir.path()} + args);
}

void Server::start(const QStringList& extra) {
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start(serverBin(), QStringList{"serve", "--data", m_dir.path(), "--port", "0"} + extra);
    if (!m_proc.waitForStarted(10000)) throw std::runtime_error("the server did not start");
    QByteArray line;
    for (int k = 0; k < 100 && !line.contains('\n'); ++k) {
        m_proc.waitForReadyRead(100);
        line += m_proc.readAllStandardOutput();
    }
    const QByteArray first = line.left(line.indexOf('\n')).trimmed();
    const QByteArray prefix = "listening on ";
    if (!first.startsWith(prefix))
        throw std::runtime_error("unexpected server output: " + first.toStdString());
    m_url = QString::fromUtf8(first.mid(prefix.size()));
}

void Server::stop() {
    if (m_proc.state() == QProcess::NotRunning) return;
    m_proc.kill();
    m_proc.waitForFinished(10000);
}

// ---- proxy -------------------------------------------------------------------------------

Proxy::Proxy(QString upstream) : m_upstream(std::move(upstream)) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] { _accept(); });
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("proxy cannot listen");
    m_port = m_server.serverPort();
}

Proxy::~Proxy() = default;

QString Proxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void Proxy::close() {
    m_server.close();
}

void Proxy::reopen() {
    if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, m_port))
        throw std::runtime_error("proxy cannot listen again");
}

void Proxy::release() {
    const auto held = m_held;
    m_held.clear();
    for (const auto& [client, req] : held)
        if (client) _forward(client, req);
}

void Proxy::_accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest req;
            req.head = buffer->left(end + 4);
            qsizetype length = 0;
            for (const QByteArray& line : req.head.split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length) return;
            req.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            const QList<QByteArray> first = req.head.left(req.head.indexOf("\r\n")).split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            m_seen << req;
            _serve(client, req);
        });
    }
}

void Proxy::_serve(QTcpSocket* client, const HttpRequest& req) {
    const Action a = m_rule ? m_rule(req) : Action{};
    switch (a.kind) {
    case Action::forward:
        _forward(client, req, false, a);
        return;
    case Action::truncate:
        _forward(client, req, true);
        return;
    case Action::hold:
        m_held.append({QPointer<QTcpSocket>(client), req});
        Q_EMIT held();
        return;
    case Action::respond: {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) +
                         " X\r\nContent-Type: application/json\r\nConnection: close\r\n" +
                         a.headers + "Content-Length: " + QByteArray::number(a.body.size()) +
                         "\r\n\r\n" + a.body;
        client->write(out);
        client->disconnectFromHost();
        return;
    }
    case Action::raw:
        client->write(a.body);
        client->flush();
        client->abort();
        return;
    }
}

namespace {
// The message with its body replaced and its Content-Length set to match.
QByteArray withBody(const QByteArray& message, const QByteArray& body) {
    const qsizetype end = message.indexOf("\r\n\r\n");
    QByteArray head;
    for (const QByteArray& line : message.left(end).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l.toLower().startsWith("content-length:")) continue;
        head += l + "\r\n";
    }
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}
} // namespace

void Proxy::_forward(QTcpSocket* client, const HttpRequest& req, bool truncate,
                     const Action& edits) {
    const QUrl up(m_upstream);
    auto* upstream = new QTcpSocket(this);
    auto response = std::make_shared<QByteArray>();
    QByteArray head;
    for (const QByteArray& line : req.head.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.isEmpty() || l.toLower().startsWith("connection:")) continue;
        head += l + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    const QByteArray out =
        edits.editRequest ? withBody(head, edits.editRequest(req.body)) : head + req.body;
    const auto editAnswer = edits.editAnswer;
    QPointer<QTcpSocket> target(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, out] { upstream->write(out); });
    connect(upstream, &QTcpSocket::readyRead, upstream,
            [upstream, response] { *response += upstream->readAll(); });
    connect(upstream, &QTcpSocket::disconnected, this,
            [upstream, response, target, truncate, editAnswer] {
                *response += upstream->readAll();
                if (editAnswer)
                    *response = withBody(
                        *response, editAnswer(response->mid(response->indexOf("\r\n\r\n") + 4)));
                if (target) {
                    if (truncate) {
                        const qsizetype bodyAt = response->indexOf("\r\n\r\n") + 4;
                        target->write(response->left(bodyAt + (response->size() - bodyAt) / 2));
                        target->flush();
                        target->abort();
                    } else {
                        target->write(*response);
                        target->disconnectFromHost();
                    }
                }
                upstream->deleteLater();
            });
    connect(upstream, &QTcpSocket::errorOccurred, this,
            [upstream, target](QAbstractSocket::SocketError e) {
                // A refused or failed connection; a normal close after the answer ends above.
                if (e == QAbstractSocket::RemoteHostClosedError) return;
                if (target) target->abort();
                upstream->deleteLater();
            });
    upstream->connectToHost(up.host(), static_cast<quint16>(up.port()));
}

// ---- stations ----------------------------------------------------------------------------

void linkAndSync(Station& s, const QString& server, const QString& email, const QString& password,
                 const QString& slug) {
    const auto choices = await(s->link(email, server, password, slug));
    if (choices) throw std::runtime_error("linking asked for a workspace");
    await(s->firstSync());
    s->_stopLoop();
    await(s->syncNow());
}

int count(Station& s, const QString& sql, const QVariantList& args) {
    return static_cast<int>(s->db().scalar(sql, args));
}

} // namespace e2e
