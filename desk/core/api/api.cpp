// Api: requests, the three time-outs, downloads and the classification of every outcome
// into a JSON object or an ApiError with the message the user sees.
#include "desk/core/api/api.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

namespace {

// The name the time-out guard of a request carries among the reply's children.
constexpr const char* kWatchdogName = "quorvel-watchdog";
const QString kNoConnection = QStringLiteral("لا يوجد اتصال بالإنترنت أو الخادم لا يستجيب.");
const QString kCannotConnect = QStringLiteral("تعذّر الاتصال بالخادم.");
const QString kBusy = QStringLiteral("الخادم مشغول حالياً. سنعيد المحاولة تلقائياً.");
const QString kRedirected =
    QStringLiteral("حوّل الخادم الطلب إلى عنوان آخر فلم يُرسل إليه شيء. تحقّق من عنوان الخادم.");

const QString kTooSlow =
    QStringLiteral("الاتصال بالخادم بطيء جداً فتوقّف الطلب. سنعيد المحاولة تلقائياً.");

Api::Floor g_floor;

// whole: the caller's fixed limit; slow: the floor rate or the ceiling.
enum class Phase { connect, send, receive, whole, slow, none };

// Qt offers one inactivity knob per request; the workstation needs three: a connect limit,
// then send and receive limits that restart whenever bytes move. A fired limit aborts the
// reply and remembers which one it was, so the failure can be classified. Above them run the
// floor rate, checked window by window while a body moves (not while the server works on
// its answer: the receive limit covers that wait), and the ceiling: fixed when the caller
// gives one, else scaled to the bytes of the exchange and set again once the answer declares
// its length.
class Watchdog final : public QObject {
public:
    Watchdog(QNetworkReply* reply, int wholeMs, qint64 sentBytes)
        : QObject(reply), m_reply(reply), m_sent(sentBytes), m_floor(Api::floor()) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { _fire(m_phase); });
        _arm(Phase::connect, Api::connectTimeoutMs);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
            if (sent > 0 && (m_phase == Phase::connect || m_phase == Phase::send))
                _arm(Phase::send, Api::sendTimeoutMs);
            m_upload = sent;
            // The body is out once all of it is written: the server's work follows.
            if (!m_answered) _flow(sent > 0 && sent < total);
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            _arm(Phase::receive, Api::receiveTimeoutMs);
            if (!m_answered) _flow(false);
        });
        connect(reply, &QNetworkReply::redirected, this, [this] {
            // The same request again, to the new address.
            m_answered = false;
            m_upload = m_download = 0;
            _flow(false);
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            _arm(Phase::receive, Api::receiveTimeoutMs);
            m_answered = true;
            _flow(true);
            if (!m_fixed) {
                const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
                const bool declared = length.isValid();
                _ceiling(
                    Api::ceilingMs(m_sent + std::max<qint64>(0, length.toLongLong()), declared));
            }
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            _arm(Phase::receive, Api::receiveTimeoutMs);
            m_download = received;
        });
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_timer.stop();
            m_whole.stop();
            m_sampler.stop();
        });
        m_fixed = wholeMs > 0;
        m_whole.setSingleShot(true);
        connect(&m_whole, &QTimer::timeout, this,
                [this] { _fire(m_fixed ? Phase::whole : Phase::slow); });
        m_sampleMs = std::max(10, m_floor.windowMs / kSamplesPerWindow);
        m_sampler.setInterval(m_sampleMs);
        connect(&m_sampler, &QTimer::timeout, this, [this] { _sample(); });
        m_clock.start();
        _ceiling(m_fixed ? wholeMs : Api::ceilingMs(m_sent));
    }

    [[nodiscard]] Phase fired() const { return m_fired; }

private:
    // The window is checked in steps, so a stalled thread is noticed (see _sample).
    static constexpr int kSamplesPerWindow = 30;

    void _arm(Phase phase, int ms) {
        m_phase = phase;
        m_timer.start(ms);
    }
    void _ceiling(qint64 totalMs) {
        const qint64 left = std::max<qint64>(0, totalMs - m_clock.elapsed());
        m_whole.start(static_cast<int>(std::min<qint64>(left, std::numeric_limits<int>::max())));
    }
    [[nodiscard]] qint64 _moved() const { return m_upload + m_download; }
    void _flow(bool flowing) {
        if (flowing == m_flowing) return;
        m_flowing = flowing;
        if (!flowing) {
            m_sampler.stop();
            return;
        }
        _newWindow();
        m_sampler.start();
    }
    void _newWindow() {
        m_windowAt = m_lastSample = m_clock.elapsed();
        m_windowBytes = _moved();
    }
    void _sample() {
        const qint64 now = m_clock.elapsed();
        // Progress reaches this thread as queued events: after the thread was busy (a large
        // page being stored) they may come after this timer, so the bytes of a window it
        // missed are unknown. A new window starts instead of failing a transfer that moved.
        // A shorter pause (or a late timer) costs a window at most a quarter of its bytes.
        if (now - m_lastSample > std::max(2 * m_sampleMs, m_floor.windowMs / 4)) {
            _newWindow();
            return;
        }
        m_lastSample = now;
        if (now - m_windowAt < m_floor.windowMs) return;
        const qint64 needed = m_floor.bytesPerSecond * m_floor.windowMs / 1000;
        if (_moved() - m_windowBytes < needed) {
            _fire(Phase::slow);
            return;
        }
        _newWindow();
    }
    void _fire(Phase phase) {
        if (m_fired != Phase::none) return;
        m_fired = phase;
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    qint64 m_sent = 0;
    Api::Floor m_floor;
    bool m_fixed = false;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QTimer m_whole;
    QTimer m_sampler;
    int m_sampleMs = 1000;
    bool m_flowing = false;
    bool m_answered = false;
    qint64 m_upload = 0;
    qint64 m_download = 0;
    qint64 m_windowAt = 0;
    qint64 m_lastSample = 0;
    qint64 m_windowBytes = 0;
    Phase m_phase = Phase::connect;
    Phase m_fired = Phase::none;
};

using ReplyPtr = Api::Reply;

bool isNoConnection(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// Raises the ApiError of a transport failure, or returns when the reply carries an answer.
void throwIfTransport(QNetworkReply& reply, const Watchdog& dog) {
    const Phase fired = dog.fired();
    if (fired == Phase::connect || fired == Phase::receive || fired == Phase::whole)
        throw ApiError(kNoConnection, std::nullopt, std::nullopt, true);
    if (fired == Phase::slow) throw ApiError(kTooSlow, std::nullopt, std::nullopt, true);
    if (fired == Phase::send) throw ApiError(kCannotConnect, std::nullopt, std::nullopt, true);
    const auto e = reply.error();
    if (e == QNetworkReply::NoError) return;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (e == QNetworkReply::InsecureRedirectError || e == QNetworkReply::TooManyRedirectsError)
        throw ApiError(kRedirected, status.isValid() ? std::optional(status.toInt()) : std::nullopt,
                       std::nullopt, false);
    // An answer with a status is classified by that status: Qt reports a 400 as a protocol
    // error, which is the server's refusal and not a missing connection. A connection lost
    // after the status line (a cut body) is still a transport failure.
    const int code = static_cast<int>(e);
    if (status.isValid() && !(code >= 1 && code <= 199)) return;
    throw ApiError(isNoConnection(e) ? kNoConnection : kCannotConnect, std::nullopt, std::nullopt,
                   true);
}

} // namespace

void Api::Reply::reset() {
    if (m_reply) m_reply->deleteLater();
    m_reply.clear();
}

Api::Api(QString server, QString token, QString version, QString product)
    : m_server(std::move(server)), m_token(std::move(token)), m_version(std::move(version)),
      m_product(std::move(product)) {
    while (m_server.endsWith(QLatin1Char('/')))
        m_server.chop(1);
}

Api::~Api() = default;

void Api::Later::operator()(QNetworkAccessManager* m) const {
    if (m) m->deleteLater();
}

QString Api::platformName() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    const QString type = QSysInfo::productType();
    return type.isEmpty() ? QStringLiteral("Unknown") : type.left(1).toUpper() + type.mid(1);
#endif
}

QString Api::baseUrl() const {
    return m_server + QStringLiteral("/api/desktop/");
}

QUrl Api::resolve(const QString& url) const {
    const QUrl u(url);
    if (u.isRelative()) return QUrl(baseUrl()).resolved(u);
    return u;
}

QString Api::userAgent() const {
    return QStringLiteral("Quorvel-") + m_product + QLatin1Char('/') + m_version +
           QStringLiteral(" (") + platformName() + QLatin1Char(')');
}

QNetworkAccessManager& Api::_http() {
    if (!m_http) {
        m_http.reset(new QNetworkAccessManager);
        m_http->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *m_http;
}

Api::Floor Api::floor() {
    return g_floor;
}

void Api::setFloor(Floor f) {
    g_floor = f;
}

qint64 Api::ceilingMs(qint64 bytes, bool declared) {
    const qint64 rate = std::max<qint64>(1, g_floor.bytesPerSecond);
    return g_floor.marginMs + std::max<qint64>(0, bytes) * 1000 / rate +
           (declared ? 0 : g_floor.undeclaredMs);
}

namespace {
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const auto port = [](const QUrl& u) {
        return u.port(u.scheme() == QLatin1String("https") ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}
} // namespace

void Api::_anonymous(QNetworkRequest& request) const {
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
}

void Api::_auth(QNetworkRequest& request) const {
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Offline-Login", "local");
    if (!m_token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
        request.setRawHeader("X-Device-Token", m_token.toUtf8());
    }
    request.setRawHeader("X-App-Version", (m_product + QLatin1Char(' ') + m_version).toUtf8());
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
}

QCoro::Task<QJsonObject> Api::post(QString path, QJsonObject body, int timeoutMs) {
    QNetworkRequest request(resolve(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    _auth(request);
    // Arguments of a co_await are named locals: GCC 12 may destroy temporaries of the
    // awaited call twice.
    const QByteArray verb("POST");
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    co_return co_await _send(request, verb, payload, timeoutMs);
}

QCoro::Task<QJsonObject> Api::postRaw(QString path, QByteArray body, int timeoutMs) {
    QNetworkRequest request(resolve(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    _auth(request);
    const QByteArray verb("POST");
    co_return co_await _send(request, verb, body, timeoutMs);
}

QUrl Api::_url(const QString& path, const Query& query) const {
    QUrl url = resolve(path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [k, v] : query)
            q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(k)),
                           QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q);
    }
    return url;
}

QCoro::Task<QJsonObject> Api::get(QString path, Query query, int timeoutMs, QByteArray* raw) {
    const QUrl url = _url(path, query);
    QNetworkRequest request(url);
    _auth(request);
    const QByteArray verb("GET");
    const QByteArray payload;
    co_return co_await _send(request, verb, payload, timeoutMs, raw);
}

Api::Reply Api::_start(QNetworkRequest request, const QByteArray& verb, const QByteArray& body,
                       int timeoutMs) {
    // The account headers and the body never leave for another origin: Qt fails such a
    // redirect instead of following it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    Reply reply(body.isEmpty() && verb == "GET" ? _http().get(request)
                                                : _http().sendCustomRequest(request, verb, body));
    auto* dog = new Watchdog(reply.get(), timeoutMs, body.size());
    dog->setObjectName(QLatin1String(kWatchdogName));
    return reply;
}

Api::Reply Api::startPost(const QString& path, const QByteArray& body) {
    QNetworkRequest request(resolve(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    _auth(request);
    return _start(request, QByteArrayLiteral("POST"), body, 0);
}

Api::Reply Api::startGet(const QString& path, const Query& query) {
    QNetworkRequest request(_url(path, query));
    _auth(request);
    return _start(request, QByteArrayLiteral("GET"), QByteArray(), 0);
}

QCoro::Task<QJsonObject> Api::_send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                    int timeoutMs, QByteArray* rawOut) {
    const Reply reply = _start(request, verb, body, timeoutMs);
    QNetworkReply* started = reply.get();
    co_return co_await answer(started, rawOut);
}

QCoro::Task<QJsonObject> Api::answer(QNetworkReply* reply, QByteArray* rawOut) {
    QJsonObject obj = co_await _answer(reply, rawOut, true);
    co_return obj;
}

QCoro::Task<QByteArray> Api::answerText(QNetworkReply* reply) {
    QByteArray raw;
    co_await _answer(reply, &raw, false);
    co_return raw;
}

ApiError Api::brokenAnswer() {
    return ApiError(kBusy, 200, std::nullopt, true);
}

QCoro::Task<QJsonObject> Api::_answer(QNetworkReply* reply, QByteArray* rawOut, bool readSuccess) {
    const auto* dog = static_cast<const Watchdog*>(
        reply->findChild<QObject*>(QLatin1String(kWatchdogName), Qt::FindDirectChildrenOnly));
    co_await qCoro(reply).waitForFinished();
    throwIfTransport(*reply, *dog);

    const QByteArray raw = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QJsonObject obj;
    bool garbled = false;
    const bool success = status >= 200 && status <= 299;
    if ((readSuccess || !success) && !raw.trimmed().isEmpty()) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
        if (err.error != QJsonParseError::NoError)
            garbled = true;
        else if (doc.isObject())
            obj = doc.object();
    }
    if (success) {
        // A success whose body cannot be read is a broken answer, not an empty one: taking it
        // for an empty page would clear the members and workspace context.
        if (garbled) throw ApiError(kBusy, status, std::nullopt, true);
        if (rawOut) *rawOut = raw;
        co_return obj;
    }
    QString message;
    if (status == 401)
        message = QStringLiteral("انتهى ربط هذا الجهاز. سجّل الدخول من جديد.");
    else if (status == 429)
        message = QStringLiteral("محاولات كثيرة. انتظر دقيقة ثم حاول مرة أخرى.");
    else if (status < 500) {
        const QJsonValue m = obj.value(QStringLiteral("message"));
        message =
            m.isString() && !m.toString().isEmpty()
                ? m.toString()
                : QStringLiteral("حدث خطأ (") + QString::number(status) + QStringLiteral(").");
    } else
        message = kBusy;
    throw ApiError(message, status, obj, status >= 500);
}

QCoro::Task<void> Api::download(QString url, QString filePath, Progress progress) {
    constexpr int kMaxHops = 5;
    QUrl at = resolve(url);
    const QUrl home(m_server);
    QSaveFile file(filePath);
    bool writable = file.open(QIODevice::WriteOnly);
    for (int hop = 0;; ++hop) {
        QNetworkRequest request(at);
        // Redirects are followed here, one at a time, so the account headers go only to
        // the account server's own origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        if (sameOrigin(at, home))
            _auth(request);
        else
            _anonymous(request);
        ReplyPtr reply(_http().get(request));
        auto* dog = new Watchdog(reply.get(), 0, 0);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, dog, [&file, &reply, &writable] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray chunk = reply->readAll();
            if (status == 200 && writable && file.write(chunk) != chunk.size()) writable = false;
        });
        if (progress)
            QObject::connect(
                reply.get(), &QNetworkReply::downloadProgress, dog,
                [progress](qint64 received, qint64 total) { progress(received, total); });
        co_await qCoro(reply.get()).waitForFinished();
        throwIfTransport(*reply, *dog);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (status >= 300 && status <= 399 && target.isValid()) {
            if (hop >= kMaxHops) {
                file.cancelWriting();
                throw ApiError(kRedirected, status, std::nullopt, false);
            }
            at = at.resolved(target);
            continue;
        }
        if (status != 200) {
            file.cancelWriting();
            throw ApiError(QStringLiteral("تعذّر تنزيل الملف (") + QString::number(status) +
                               QStringLiteral(")."),
                           status, std::nullopt, false);
        }
        const QByteArray rest = reply->readAll();
        if (writable && file.write(rest) != rest.size()) writable = false;
        break;
    }
    if (!writable || !file.commit())
        throw ApiError(QStringLiteral("تعذّر حفظ الملف: ") + file.errorString());
}
