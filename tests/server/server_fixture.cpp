// Process and HTTP plumbing for the server tests.
#include "server_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Fills a temporary data directory by running the server binary's demo command, keeps a serve
// process running on it and turns its HTTP answers into Reply values. The constructor runs demo to
// its end before start, and start reads the port from the child's output; base() and raw() depend
// on that port, so a test has to check ok() first. get, post and fetch go through send, which
// blocks in a local event loop, while postAtOnce runs its own. admin and run launch separate
// processes, so admin can change the directory while the server is using it.
QString binary() {
    return qEnvironmentVariable("QUORVEL_SERVER_BIN");
}

} // namespace

QByteArray Reply::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

QString ulid() {
    static const char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
    quint64 ms = quint64(QDateTime::currentMSecsSinceEpoch());
    QString out(26, QLatin1Char('0'));
    // Ten base-32 digits hold 50 bits of time, filled from the right: ms = 33 gives 33 & 31 = 1,
    // then 33 >> 5 = 1, so the part ends in 11. The 16 random characters that follow keep ids from
    // the same millisecond apart.
    for (int i = 9; i >= 0; --i, ms >>= 5)
        out[i] = QLatin1Char(alphabet[ms & 31]);
    for (int i = 10; i < 26; ++i)
        out[i] = QLatin1Char(alphabet[QRandomGenerator::global()->bounded(32)]);
    return out;
}

QByteArray ServerFixture::run(const QStringList& args, int* exitCode) {
    QProcess p;
    p.start(binary(), args);
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

ServerFixture::ServerFixture(const QStringList& serveArgs, Clinic clinic)
    : m_net(new QNetworkAccessManager) {
    QStringList demo{"demo", "--data", m_dir.path(), "--kdf-iterations", "1000"};
    if (clinic == Clinic::none) demo << "--no-clinic";
    // Output that is not a JSON object leaves m_demo empty, and password() then returns an empty
    // string for every member.
    m_demo = QJsonDocument::fromJson(run(demo)).object();
    start(serveArgs);
}

bool ServerFixture::start(const QStringList& serveArgs) {
    // Cleared first, so that after a failed start or restart ok() is false instead of reporting
    // the former port.
    m_port = 0;
    m_proc.start(binary(), QStringList{"serve", "--data", m_dir.path(), "--port", "0"} + serveArgs);
    if (!m_proc.waitForStarted(10000)) return false;
    QByteArray line;
    // One read may bring only part of the line, so chunks are joined until a newline. The wait
    // fails after 10 seconds of silence or when the process exits, which ends the loop.
    while (!line.contains('\n') && m_proc.waitForReadyRead(10000))
        line += m_proc.readAllStandardOutput();
    const QByteArray prefix = "listening on http://127.0.0.1:";
    // With 49152 and a newline after the prefix, trimming leaves 49152; any other opening leaves
    // the port at 0.
    if (line.startsWith(prefix)) m_port = line.mid(prefix.size()).trimmed().toInt();
    return m_port > 0;
}

ServerFixture::~ServerFixture() {
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) m_proc.kill();
    // Waits for the child to be gone before the members are destroyed: m_proc goes first, then
    // m_dir removes the directory.
    m_proc.waitForFinished(5000);
}

bool ServerFixture::restart(const QStringList& serveArgs) {
    m_proc.terminate();
    if (!m_proc.waitForFinished(10000)) m_proc.kill();
    m_proc.waitForFinished(5000);
    // A new manager drops the connections and cookies of the stopped process. The port may change
    // too, so URLs built from base() before a restart no longer hold.
    m_net = std::make_unique<QNetworkAccessManager>();
    return start(serveArgs);
}

qint64 ServerFixture::residentKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(m_proc.processId()));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QString ServerFixture::base() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ServerFixture::password(const QString& email) const {
    for (const QJsonValue& m : m_demo.value("members").toArray())
        if (m.toObject().value("email").toString() == email)
            return m.toObject().value("password").toString();
    return {};
}

QJsonObject ServerFixture::admin(const QStringList& args) const {
    return QJsonDocument::fromJson(
               run(QStringList{"admin", "--data", m_dir.path(), "--kdf-iterations", "1000"} + args))
        .object();
}

QNetworkRequest ServerFixture::request(const QUrl& url, const QString& token) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-App-Version", "Clinic 3.6.0");
    if (!token.isEmpty()) {
        // The token travels in both headers; an empty one sends neither, which is how tests make
        // anonymous calls.
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setRawHeader("X-Device-Token", token.toUtf8());
    }
    return req;
}

namespace {

Reply replyOf(QNetworkReply* reply) {
    Reply r;
    // Without an HTTP answer the attribute is an invalid variant and the status becomes 0.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.json = QJsonDocument::fromJson(r.raw).object();
    r.headers = reply->rawHeaderPairs();
    return r;
}

} // namespace

Reply ServerFixture::send(const QString& method, const QUrl& url, const QByteArray& body,
                          const QString& token) {
    const QNetworkRequest req = request(url, token);
    QNetworkReply* reply =
        method == QLatin1String("POST") ? m_net->post(req, body) : m_net->get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    const Reply r = replyOf(reply);
    reply->deleteLater();
    return r;
}

QList<Reply> ServerFixture::postAtOnce(const QString& path, const QList<QJsonObject>& bodies,
                                       const QString& token) {
    // A manager opens at most six connections to a host; one manager per request lets
    // every request travel at the same time.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    QList<QNetworkReply*> replies;
    QEventLoop loop;
    int open = int(bodies.size());
    for (const QJsonObject& body : bodies) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkReply* reply = managers.back()->post(request(QUrl(base() + path), token),
                                                     QJsonDocument(body).toJson());
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&open, &loop] {
            if (--open == 0) loop.quit();
        });
        replies.append(reply);
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    // With no bodies nothing would count open down to 0, and the loop would sit out the full 120
    // seconds.
    if (open > 0) loop.exec();
    QList<Reply> out;
    for (QNetworkReply* reply : replies) {
        out.append(replyOf(reply));
        // Deleted here while its manager, the parent, is still alive; a deleted child leaves its
        // parent's list, so it is not freed twice.
        delete reply;
    }
    return out;
}

Reply parseAnswer(const QByteArray& bytes) {
    Reply r;
    // Without a blank line everything counts as head and raw stays empty. Lines keep their
    // trailing carriage return, which trimmed() takes off the header values.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = bytes.left(end < 0 ? bytes.size() : end).split('\n');
    if (lines.isEmpty()) return r;
    const QList<QByteArray> status = lines.first().split(' ');
    r.status = status.size() > 1 ? status[1].toInt() : 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers.append({lines[i].left(colon), lines[i].mid(colon + 1).trimmed()});
    }
    r.raw = end < 0 ? QByteArray() : bytes.mid(end + 4);
    r.json = QJsonDocument::fromJson(r.raw).object();
    return r;
}

Reply ServerFixture::raw(const QByteArray& request, int waitMs) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    if (!socket.waitForConnected(10000)) return {};
    socket.write(request);
    socket.waitForBytesWritten(10000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(waitMs))
        answer += socket.readAll();
    // Picks up bytes that arrived together with the close, which ends the loop before they are
    // read.
    answer += socket.readAll();
    return parseAnswer(answer);
}

Reply ServerFixture::get(const QString& path, const QString& token, const QUrlQuery& query) {
    QUrl url(base() + path);
    url.setQuery(query);
    return send(QStringLiteral("GET"), url, {}, token);
}

Reply ServerFixture::post(const QString& path, const QJsonObject& body, const QString& token) {
    return send(QStringLiteral("POST"), QUrl(base() + path),
                QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

Reply ServerFixture::fetch(const QString& url) {
    return send(QStringLiteral("GET"), QUrl(url), {}, {});
}

QString ServerFixture::pair(const QString& email, const QString& slug) {
    const Reply r = post("/api/desktop/pair", {{"email", email},
                                               {"password", password(email)},
                                               {"workspace", slug},
                                               {"device_name", "test — Clinic"},
                                               {"platform", "windows-clinic"},
                                               {"app_version", "3.6.0"},
                                               {"local_login", true},
                                               {"kind", "clinic"}});
    return r.json.value("token").toString();
}

QJsonObject ServerFixture::pullAll(const QString& token, const QString& since, int* pages) {
    QJsonObject first;
    QJsonObject rows, children;
    QJsonValue next;
    int count = 0;
    do {
        QUrlQuery q;
        if (!since.isEmpty()) q.addQueryItem("since", since);
        // next starts as null, so the first request has no resume; later ones hand the server's
        // object back unchanged.
        if (next.isObject())
            q.addQueryItem(
                "resume",
                QString::fromUtf8(QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact)));
        const Reply r = get("/api/desktop/changes", token, q);
        // A failed page drops what was merged so far: the caller gets only the status, and pages
        // is left untouched.
        if (r.status != 200) return {{"status", r.status}};
        if (count++ == 0) first = r.json;
        for (const char* key : {"rows", "children"}) {
            QJsonObject& into = QByteArray(key) == "rows" ? rows : children;
            const QJsonObject part = r.json.value(key).toObject();
            for (auto it = part.begin(); it != part.end(); ++it) {
                // Appends to what earlier pages gave: 2 rows of a table on page one and 3 on page
                // two make 5.
                QJsonArray list = into.value(it.key()).toArray();
                for (const QJsonValue& v : it->toArray())
                    list.append(v);
                into.insert(it.key(), list);
            }
        }
        next = r.json.value("next");
    } while (next.isObject() && count < 10000);
    first.insert("rows", rows);
    first.insert("children", children);
    first.insert("pages", count);
    if (pages) *pages = count;
    return first;
}
