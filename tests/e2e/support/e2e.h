// End-to-end plumbing: the real account server as a child process, a fault-injecting HTTP
// proxy in front of it, workstations with their own data folders, and bounded waits on
// coroutines.
#pragma once

#include <QString>

#include "clinic/core/product/clinic_product.h"
#include "desk/core/desk/desk.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace e2e {

// The demo's fixed identities (its passwords are chosen by each test).
inline const QString kSlug = QStringLiteral("shifa-dental");
inline const QString kOwner = QStringLiteral("owner@shifa.example");
inline const QString kDoctor = QStringLiteral("doctor@shifa.example");
inline const QString kReception = QStringLiteral("reception@shifa.example");

// quorvel-server over a temporary data folder.
class Server final {
    Q_DISABLE_COPY_MOVE(Server)

public:
    Server();
    ~Server();
    // Seeds the demo with one password for every member; answers the server's JSON.
    QJsonObject demo(const QString& password);
    // Runs "admin <args>" on the data folder; answers the printed JSON.
    QJsonObject admin(const QStringList& args);
    void start(const QStringList& extra = {});
    void stop();
    [[nodiscard]] QString url() const { return m_url; }
    [[nodiscard]] QString dataDir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_url;
};

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path and query
    QByteArray head;   // request line and headers
    QByteArray body;
};

// What the proxy does with one request.
struct Action {
    // truncate: forwards, then closes the connection half-way through the answer's body.
    enum Kind { forward, respond, raw, hold, truncate };
    Action(Kind k = forward, int s = 200, QByteArray b = {}, QByteArray h = {})
        : kind(k), status(s), body(std::move(b)), headers(std::move(h)) {}
    Kind kind = forward;
    int status = 200;
    QByteArray body;    // respond: the body; raw: the bytes written before the connection closes
    QByteArray headers; // respond: extra header lines, each ending in "\r\n"
    // forward: rewrite the request body on its way to the server and the answer's body on
    // its way back (to stand for a server answer the real one does not give).
    std::function<QByteArray(const QByteArray&)> editRequest;
    std::function<QByteArray(const QByteArray&)> editAnswer;
};

class Pacer;

// A loopback HTTP proxy in front of the server that can answer, break, hold or slow down
// requests.
class Proxy final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Proxy)

public:
    explicit Proxy(QString upstream);
    ~Proxy() override;
    [[nodiscard]] QString url() const;
    void setRule(std::function<Action(const HttpRequest&)> rule) { m_rule = std::move(rule); }
    // Stops accepting connections (the server looks stopped) and starts again on the same port.
    void close();
    void reopen();
    // Forwards every held request.
    void release();
    [[nodiscard]] const QList<HttpRequest>& seen() const { return m_seen; }
    void clearSeen() { m_seen.clear(); }
    [[nodiscard]] int heldCount() const { return static_cast<int>(m_held.size()); }
    // Carries what it forwards at most `bytesPerSecond` in each direction (requests to the
    // server, answers to the workstation), one shared link for all connections, as a slow
    // line between a workstation and its server would; 0 lifts the limit.
    void setThrottle(qint64 bytesPerSecond);

Q_SIGNALS:
    void held();

private:
    void _accept();
    void _serve(QTcpSocket* client, const HttpRequest& req);
    void _forward(QTcpSocket* client, const HttpRequest& req, bool truncate = false,
                  const Action& edits = {});

    QString m_upstream;
    QTcpServer m_server;
    quint16 m_port = 0;
    std::function<Action(const HttpRequest&)> m_rule;
    QList<HttpRequest> m_seen;
    QList<QPair<QPointer<QTcpSocket>, HttpRequest>> m_held;
    std::unique_ptr<Pacer> m_toServer;
    std::unique_ptr<Pacer> m_toClient;
};

// A workstation: its own data folder and Desk.
struct Station {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    Station() : desk(Desk::bootAt(clinicProduct(), dir.path())) {}
    // Closes and reopens the Desk over the same folder (a restart of the program).
    void restart() {
        desk.reset();
        desk = Desk::bootAt(clinicProduct(), dir.path());
    }
    Desk* operator->() const { return desk.get(); }
};

// Runs a task to its end on the event loop, at most `ms` milliseconds; rethrows its failure.
template <class T> T await(QCoro::Task<T>&& task, int ms = 60000) {
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    };
    auto state = std::make_shared<State>();
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<State> s,
                      QPointer<QEventLoop> l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                s->value = 0;
            } else {
                s->value = co_await t;
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (l) l->quit();
    };
    auto running = wrapper(std::move(task), state, QPointer<QEventLoop>(&loop));
    if (!state->done) {
        QTimer::singleShot(ms, &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
    if (!state->done) throw std::runtime_error("the operation did not finish in time");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// Links a new workstation to `slug` as `email` and runs the first synchronisation; the loop
// is stopped afterwards so the test decides when to synchronise.
void linkAndSync(Station& s, const QString& server, const QString& email, const QString& password,
                 const QString& slug);
// Counts rows with SQL through the station's database.
int count(Station& s, const QString& sql, const QVariantList& args = {});

} // namespace e2e
