// Server process, fault proxy and station helpers of the end-to-end tests.
#include "e2e.h"

#include "desk/core/db/local_db.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace e2e {

namespace {

// Throws when the variable is missing, so that a wrong setup shows as itself and not as a process
// that failed to start.
QString serverBin() {
    const QString bin = qEnvironmentVariable("QUORVEL_SERVER_BIN");
    if (bin.isEmpty()) throw std::runtime_error("QUORVEL_SERVER_BIN is not set");
    return bin;
}

// Runs one server command to its end, for at most 60 seconds. A time-out, a failed start or a
// non-zero exit code throws with the command and its error output.
QJsonObject runJson(const QStringList& args) {
    QProcess p;
    p.start(serverBin(), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error(("quorvel-server " + args.join(' ') +
                                  " failed: " + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
    const QByteArray out = p.readAllStandardOutput();
    // Parsing starts at the first brace, so plain text printed before the JSON does no harm.
    // Output without an object gives an empty QJsonObject, not an exception.
    const qsizetype brace = out.indexOf('{');
    return QJsonDocument::fromJson(brace >= 0 ? out.mid(brace) : out).object();
}

} // namespace

// ---- server ------------------------------------------------------------------------------

Server::Server() = default;

// The process must end before the members go. They are destroyed in reverse order, so the data
// folder is removed last, when nothing runs on it.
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
    // Error output stays apart from standard output, where the first line is read for the address.
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    // The real address is known only from the line the server prints.
    m_proc.start(serverBin(), QStringList{"serve", "--data", m_dir.path(), "--port", "0"} + extra);
    if (!m_proc.waitForStarted(10000)) throw std::runtime_error("the server did not start");
    QByteArray line;
    // The line may arrive in pieces, so reads are joined until a line break appears. 100 waits of
    // up to 100 ms bound this to about 10 seconds.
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

// Does nothing when the process is not running, so a test may call it before the destructor does.
// The process is killed without a request to finish, then waited for.
void Server::stop() {
    if (m_proc.state() == QProcess::NotRunning) return;
    m_proc.kill();
    m_proc.waitForFinished(10000);
}

// ---- proxy -------------------------------------------------------------------------------

// One direction of a slow link: bytes queued for sockets leave in the order they were
// queued, no faster than the rate, a little every few milliseconds. Without a rate, and
// with nothing queued, they leave at once.
class Pacer final {
    Q_DISABLE_COPY_MOVE(Pacer)

public:
    // The timer's handler is bound to `context` and captures this object, so the two must live
    // together; Proxy passes itself and owns both of its pacers.
    explicit Pacer(QObject* context) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, context, [this] { _tick(); });
    }
    void setRate(qint64 bytesPerSecond) { m_rate = std::max<qint64>(0, bytesPerSecond); }
    // Writes `bytes` to `to`, then runs `done` (with `to` still there).
    void send(QTcpSocket* to, const QByteArray& bytes, std::function<void()> done = {}) {
        // A rate of 0 is not enough to write directly: bytes queued before the limit was lifted
        // must leave first, or the order would break.
        if (m_rate == 0 && m_queue.isEmpty()) {
            to->write(bytes);
            if (done) done();
            return;
        }
        m_queue.append({QPointer<QTcpSocket>(to), bytes, 0, std::move(done)});
        if (!m_timer.isActive()) {
            // Credit and clock start afresh when the queue wakes up. Otherwise the idle time would
            // count as earned credit and the first message would leave in one burst.
            m_credit = 0;
            m_clock.start();
            m_timer.start();
        }
    }

private:
    struct Item {
        // A socket may be deleted while its bytes wait. The pointer then becomes null, and the
        // item is dropped without being written and without running `done`.
        QPointer<QTcpSocket> to;
        QByteArray bytes;
        qsizetype at = 0;
        std::function<void()> done;
    };
    // Earns credit for the time really passed, then spends it from the front of the queue. At
    // 100,000 bytes per second, a tick after 10 ms adds 1000 bytes. With the limit lifted, the
    // credit is so large that whatever is queued leaves in this tick.
    void _tick() {
        m_credit += m_rate > 0 ? double(m_rate) * double(m_clock.restart()) / 1000.0 : 1e18;
        while (!m_queue.isEmpty()) {
            Item& item = m_queue.first();
            if (item.to && item.at < item.bytes.size()) {
                const qint64 n = std::min<qint64>(item.bytes.size() - item.at, qint64(m_credit));
                // Less than one whole byte of credit waits for the next tick and is not lost: at
                // 50 bytes per second each 10 ms adds 0.5, so a byte leaves about every second
                // tick.
                if (n <= 0) break;
                item.to->write(item.bytes.constData() + item.at, n);
                item.at += n;
                m_credit -= double(n);
                // An unfinished item keeps its place at the front, so a later message never
                // overtakes it, even one for another socket.
                if (item.at < item.bytes.size()) break;
            }
            // The item is taken out before `done` runs, because `done` may queue more bytes and
            // the reference into the list would no longer hold.
            const QPointer<QTcpSocket> to = item.to;
            const std::function<void()> done = std::move(item.done);
            m_queue.removeFirst();
            if (to && done) done();
        }
        if (m_queue.isEmpty()) m_timer.stop();
    }

    qint64 m_rate = 0;
    double m_credit = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QList<Item> m_queue;
};

Proxy::Proxy(QString upstream)
    : m_upstream(std::move(upstream)), m_toServer(std::make_unique<Pacer>(this)),
      m_toClient(std::make_unique<Pacer>(this)) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] { _accept(); });
    // Port 0 picks any free port; it is kept in m_port so that reopen() can come back at the
    // address the stations have stored.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("proxy cannot listen");
    m_port = m_server.serverPort();
}

Proxy::~Proxy() = default;

QString Proxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void Proxy::setThrottle(qint64 bytesPerSecond) {
    m_toServer->setRate(bytesPerSecond);
    m_toClient->setRate(bytesPerSecond);
}

// Only the listening ends. Connections already accepted carry on, and held requests stay held.
void Proxy::close() {
    m_server.close();
}

void Proxy::reopen() {
    if (!m_server.isListening() && !m_server.listen(QHostAddress::LocalHost, m_port))
        throw std::runtime_error("proxy cannot listen again");
}

// The list is copied and emptied first, so the loop does not walk a list that may change. Released
// requests go straight to _forward: the rule is not asked again and no edits apply. Requests whose
// client has left are skipped.
void Proxy::release() {
    const auto held = m_held;
    m_held.clear();
    for (const auto& [client, req] : held)
        if (client) _forward(client, req);
}

void Proxy::_accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        client->setParent(this);
        // Each connection has its own buffer, shared with the handler because one request may take
        // several reads to arrive.
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
            *buffer += client->readAll();
            // A request is complete once its blank line and its whole body are in. With a head of
            // 120 bytes, `end` is 116; a Content-Length of 30 then means waiting for 150 bytes.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest req;
            req.head = buffer->left(end + 4);
            qsizetype length = 0;
            for (const QByteArray& line : req.head.split('\n')) {
                // The header name is compared in lower case, and 15 is the length of
                // "content-length:". Without the header the length stays 0 and the request has no
                // body.
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            if (buffer->size() < end + 4 + length) return;
            req.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            const QList<QByteArray> first = req.head.left(req.head.indexOf("\r\n")).split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            // Recorded before the rule decides, so seen() also lists requests that are held,
            // answered here or broken off.
            m_seen << req;
            _serve(client, req);
        });
    }
}

void Proxy::_serve(QTcpSocket* client, const HttpRequest& req) {
    // Without a rule the default Action applies, which forwards the request unchanged.
    const Action a = m_rule ? m_rule(req) : Action{};
    switch (a.kind) {
    case Action::forward:
        _forward(client, req, false, a);
        return;
    case Action::truncate:
        _forward(client, req, true);
        return;
    case Action::hold:
        // The client gets no answer until release(). The request is stored before the signal, so a
        // slot on held() already finds it in heldCount().
        m_held.append({QPointer<QTcpSocket>(client), req});
        Q_EMIT held();
        return;
    case Action::respond: {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) +
                         " X\r\nContent-Type: application/json\r\nConnection: close\r\n" +
                         a.headers + "Content-Length: " + QByteArray::number(a.body.size()) +
                         "\r\n\r\n" + a.body;
        client->write(out);
        // disconnectFromHost sends what is still waiting before it closes, so the client receives
        // the whole answer.
        client->disconnectFromHost();
        return;
    }
    case Action::raw:
        client->write(a.body);
        // abort() throws away unsent bytes, so they are pushed out first; the client sees them and
        // then a broken connection.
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
        // Each old length line is dropped, whatever its letter case, so the new one stands alone.
        // Trimming also removes the "\r" left by splitting at "\n".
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
        // The client's own Connection header gives way to "close". The server then ends the
        // connection after its answer, and that end is how the proxy knows the answer is complete.
        if (l.isEmpty() || l.toLower().startsWith("connection:")) continue;
        head += l + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    const QByteArray out =
        edits.editRequest ? withBody(head, edits.editRequest(req.body)) : head + req.body;
    // Copied because the answer arrives after this call has returned, when `edits` may no longer
    // exist.
    const auto editAnswer = edits.editAnswer;
    QPointer<QTcpSocket> target(client);
    connect(upstream, &QTcpSocket::connected, upstream,
            [this, upstream, out] { m_toServer->send(upstream, out); });
    connect(upstream, &QTcpSocket::readyRead, upstream,
            [upstream, response] { *response += upstream->readAll(); });
    // The answer is passed on only when the server has closed: collected whole, edited if asked,
    // then sent to the client if it is still there.
    connect(
        upstream, &QTcpSocket::disconnected, this,
        [this, upstream, response, target, truncate, editAnswer] {
            *response += upstream->readAll();
            if (editAnswer)
                *response = withBody(*response,
                                     editAnswer(response->mid(response->indexOf("\r\n\r\n") + 4)));
            if (target) {
                if (truncate) {
                    // Half of the body goes out while the head keeps its full Content-Length. With
                    // a head of 200 bytes and a body of 1000, 700 bytes are sent, so the client
                    // can tell that 500 are missing.
                    const qsizetype bodyAt = response->indexOf("\r\n\r\n") + 4;
                    m_toClient->send(
                        target, response->left(bodyAt + (response->size() - bodyAt) / 2), [target] {
                            target->flush();
                            target->abort();
                        });
                } else {
                    m_toClient->send(target, *response, [target] { target->disconnectFromHost(); });
                }
            }
            upstream->deleteLater();
        });
    connect(upstream, &QTcpSocket::errorOccurred, this,
            [upstream, target](QAbstractSocket::SocketError e) {
                // A refused or failed connection; a normal close after the answer ends above.
                if (e == QAbstractSocket::RemoteHostClosedError) return;
                // The client sees a broken connection and not an HTTP error, as it would if the
                // server could not be reached.
                if (target) target->abort();
                upstream->deleteLater();
            });
    upstream->connectToHost(up.host(), static_cast<quint16>(up.port()));
}

// ---- stations ----------------------------------------------------------------------------

void linkAndSync(Station& s, const QString& server, const QString& email, const QString& password,
                 const QString& slug) {
    // A returned list means the server offers workspaces to choose from. Since the slug is given,
    // that is a failure of the setup.
    const auto choices = await(s->link(email, server, password, slug));
    if (choices) throw std::runtime_error("linking asked for a workspace");
    await(s->firstSync());
    // The loop is stopped before the last synchronisation, so that one is started here and awaited
    // to its end.
    s->stopLoop();
    await(s->syncNow());
}

int count(Station& s, const QString& sql, const QVariantList& args) {
    return static_cast<int>(s->db().scalar(sql, args));
}

} // namespace e2e
