// Api: the client of one account server. It fixes the base path, the headers that identify
// the device and the build, the time-outs, and turns every failure into an ApiError.
#pragma once

#include "desk/core/api/api_error.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QNetworkAccessManager;

class Api final {
    Q_DISABLE_COPY_MOVE(Api)

public:
    using Query = QList<QPair<QString, QString>>;
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // A request's reply, owned: released with deleteLater (an unfinished one is aborted).
    // It follows the reply through a QPointer, so a reply already gone with its network
    // manager (the client replaced while a request travelled) is never released twice.
    class Reply {
    public:
        Reply() = default;
        explicit Reply(QNetworkReply* reply) : m_reply(reply) {}
        Reply(Reply&& other) noexcept : m_reply(std::exchange(other.m_reply, nullptr)) {}
        Reply& operator=(Reply&& other) noexcept {
            if (this != &other) {
                reset();
                m_reply = std::exchange(other.m_reply, nullptr);
            }
            return *this;
        }
        Reply(const Reply&) = delete;
        Reply& operator=(const Reply&) = delete;
        ~Reply() { reset(); }
        [[nodiscard]] QNetworkReply* get() const { return m_reply.data(); }
        QNetworkReply* operator->() const { return m_reply.data(); }
        QNetworkReply& operator*() const { return *m_reply; }
        explicit operator bool() const { return !m_reply.isNull(); }
        void reset();

    private:
        QPointer<QNetworkReply> m_reply;
    };

    static constexpr int connectTimeoutMs = 12'000;
    static constexpr int sendTimeoutMs = 90'000;
    static constexpr int receiveTimeoutMs = 90'000;

    // Besides the inactivity limits, which restart whenever a byte moves, a request must keep
    // moving at least `bytesPerSecond` while its body or its answer's body is on its way,
    // measured over every `windowMs`, and never lasts longer than `marginMs` plus the time its
    // bytes (the body sent and the length the answer declares) take at that floor, or plus
    // `undeclaredMs` when the answer declares no length. Either limit ends it as offline, so
    // an answer that trickles cannot hold the synchronisation for good.
    struct Floor {
        // A clinic's slowest real links (a weak mobile line, a busy shared ADSL) still move
        // several KiB/s; 1 KiB/s is well under them and far above a trickle of a byte now
        // and then.
        qint64 bytesPerSecond = 1024;
        // Long enough to ride out a stall of the line (a mobile hand-over, a congested
        // minute) without giving up a transfer that then resumes.
        int windowMs = 30'000;
        // Covers connecting and the server's work before it answers (the inactivity limits
        // are 12 s and 90 s).
        int marginMs = 120'000;
        // Every answer of the account server declares its length; one that does not (a
        // download through another origin) gets this much at most.
        qint64 undeclaredMs = 30LL * 60'000;
    };
    [[nodiscard]] static Floor floor();
    // For tests that cannot wait minutes.
    static void setFloor(Floor f);
    // The ceiling of an exchange of `bytes` declared bytes; `declared` false adds the cap of
    // an answer without a length.
    [[nodiscard]] static qint64 ceilingMs(qint64 bytes, bool declared = true);

    Api(QString server, QString token, QString version, QString product);
    ~Api();

    [[nodiscard]] QString server() const { return m_server; }
    [[nodiscard]] QString token() const { return m_token; }
    [[nodiscard]] QString version() const { return m_version; }
    [[nodiscard]] QString product() const { return m_product; }
    void setToken(const QString& token) { m_token = token; }

    // server + "/api/desktop/".
    [[nodiscard]] QString baseUrl() const;
    // An absolute url, or one relative to the base URL.
    [[nodiscard]] QUrl resolve(const QString& url) const;
    // "Quorvel-<product>/<version> (<platform>)".
    [[nodiscard]] QString userAgent() const;
    // The running system's name as the user agent and pairing state it ("Windows", "Linux").
    [[nodiscard]] static QString platformName();

    QCoro::Task<QJsonObject> post(QString path, QJsonObject body, int timeoutMs = 0);
    // Posts a body already encoded as JSON text.
    QCoro::Task<QJsonObject> postRaw(QString path, QByteArray body, int timeoutMs = 0);
    // `raw`, when given, receives the answer's text (for what the parsed object loses, such
    // as the order of keys); it must outlive the call.
    QCoro::Task<QJsonObject> get(QString path, Query query = {}, int timeoutMs = 0,
                                 QByteArray* raw = nullptr);
    // Starts a GET now whose answer is read later with answer(): the pull asks for its next
    // page before it stores the current one. The reply must not outlive this Api.
    [[nodiscard]] Reply startGet(const QString& path, const Query& query = {});
    // A POST of a JSON body already encoded, started without waiting for it (a push that
    // travels while the next one is read).
    [[nodiscard]] Reply startPost(const QString& path, const QByteArray& body);
    // The answer of a started request, classified as every other request's; waits for it
    // when it has not finished yet.
    QCoro::Task<QJsonObject> answer(QNetworkReply* reply, QByteArray* raw = nullptr);
    // The text of a started request's successful answer, left unread for a caller that reads
    // it itself (the pull's pages); any other answer throws as with answer(). A caller that
    // cannot read the text throws brokenAnswer().
    QCoro::Task<QByteArray> answerText(QNetworkReply* reply);
    [[nodiscard]] static ApiError brokenAnswer();
    // Writes the body of a 200 answer to `filePath`; any other status throws. Follows up to a
    // few redirects; one that leaves the account server's origin loses the account headers.
    QCoro::Task<void> download(QString url, QString filePath, Progress progress = {});

    // Runs one request and classifies the outcome (see api.cpp). `timeoutMs` > 0 bounds the
    // whole exchange instead of the ceiling; the floor still applies. A redirect is followed only
    // within the origin it was sent to; one to another origin fails without anything sent there.
    QCoro::Task<QJsonObject> _send(QNetworkRequest request, QByteArray verb, QByteArray body,
                                   int timeoutMs = 0, QByteArray* rawOut = nullptr);
    QCoro::Task<QJsonObject> _answer(QNetworkReply* reply, QByteArray* raw, bool readSuccess);
    [[nodiscard]] Reply _start(QNetworkRequest request, const QByteArray& verb,
                               const QByteArray& body, int timeoutMs);
    [[nodiscard]] QUrl _url(const QString& path, const Query& query) const;
    // The account and build headers of every request.
    void _auth(QNetworkRequest& request) const;
    // The same without the account's token: for requests to another origin.
    void _anonymous(QNetworkRequest& request) const;

private:
    QNetworkAccessManager& _http();

    QString m_server;
    QString m_token;
    QString m_version;
    QString m_product;
    // Deleted later: replies of a finished request are released through the event loop
    // and must go before their manager.
    struct Later {
        void operator()(QNetworkAccessManager* m) const;
    };
    std::unique_ptr<QNetworkAccessManager, Later> m_http;
};
