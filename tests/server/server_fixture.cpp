// Process and HTTP plumbing for the server tests.
#include "server_fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

namespace {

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

ServerFixture::ServerFixture(const QStringList& serveArgs) : m_net(new QNetworkAccessManager) {
    m_demo =
        QJsonDocument::fromJson(run({"demo", "--data", m_dir.path(), "--kdf-iterations", "1000"}))
            .object();
    m_proc.start(binary(), QStringList{"serve", "--data", m_dir.path(), "--port", "0"} + serveArgs);
    if (!m_proc.waitForStarted(10000)) return;
    QByteArray line;
    while (!line.contains('\n') && m_proc.waitForReadyRead(10000))
        line += m_proc.readAllStandardOutput();
    const QByteArray prefix = "listening on http://127.0.0.1:";
    if (line.startsWith(prefix)) m_port = line.mid(prefix.size()).trimmed().toInt();
}

ServerFixture::~ServerFixture() {
    m_proc.terminate();
    if (!m_proc.waitForFinished(5000)) m_proc.kill();
    m_proc.waitForFinished(5000);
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

Reply ServerFixture::send(const QString& method, const QUrl& url, const QByteArray& body,
                          const QString& token) {
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-App-Version", "Clinic 3.6.0");
    if (!token.isEmpty()) {
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        req.setRawHeader("X-Device-Token", token.toUtf8());
    }
    QNetworkReply* reply =
        method == QLatin1String("POST") ? m_net->post(req, body) : m_net->get(req);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.raw = reply->readAll();
    r.json = QJsonDocument::fromJson(r.raw).object();
    r.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return r;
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
        if (next.isObject())
            q.addQueryItem(
                "resume",
                QString::fromUtf8(QJsonDocument(next.toObject()).toJson(QJsonDocument::Compact)));
        const Reply r = get("/api/desktop/changes", token, q);
        if (r.status != 200) return {{"status", r.status}};
        if (count++ == 0) first = r.json;
        for (const char* key : {"rows", "children"}) {
            QJsonObject& into = QByteArray(key) == "rows" ? rows : children;
            const QJsonObject part = r.json.value(key).toObject();
            for (auto it = part.begin(); it != part.end(); ++it) {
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
