// PageBridge: the message bridge between the application and its own pages in one view.
// The page's messages reach named handlers, and the application calls the page's functions
// with JSON arguments and hears their results. The channel (Qt WebChannel) lives in the
// application's script world, which page scripts cannot reach, and is installed only while
// the view shows a page of the application's own scheme; a relay there, started only in the
// main frame of such a page, passes JSON text between the page and the channel.
#pragma once

#include "desk/ui/web/web_engine.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEnginePage;

// The one object published on the channel, seen only by the relay.
class BridgePort final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BridgePort)

public:
    explicit BridgePort(std::function<void(const QString&)> received, QObject* parent)
        : QObject(parent), m_received(std::move(received)) {}

public Q_SLOTS:
    // A message of the page: the JSON text {"n": name, "a": [arguments], "c": call id}, the
    // call id only when the page waits for an answer.
    void post(const QString& message) { m_received(message); }

Q_SIGNALS:
    // The answer to a call: {"c": id, "v": value} or {"c": id, "e": reason}.
    void answered(const QString& message);

private:
    std::function<void(const QString&)> m_received;
};

class PageBridge final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageBridge)

public:
    // Serves `page`, which must outlive the bridge: its owner deletes the bridge first, so
    // that nothing the page still reports on its way out reaches a handler or a caller.
    explicit PageBridge(QWebEnginePage* page);
    ~PageBridge() override;

    // Called before the view opens `url`, `local` when it is one of the application's own
    // pages. Only such a page gets the bridge; calls still waiting for a page when a remote
    // one is opened are answered as unavailable.
    void opening(const QUrl& url, bool local);
    void addHandler(const QString& name, WebView::Handler handler);
    void call(const QString& path, const QJsonArray& args,
              std::function<void(const PageReply&)> done);

Q_SIGNALS:
    // A message that reached no handler: its name, or an empty one when it was not the
    // bridge's JSON.
    void ignored(const QString& name);

private:
    struct Call {
        QString path;
        QJsonArray args;
        std::function<void(const PageReply&)> done;
    };
    enum class Mode { none, local, remote };

    void _received(const QString& message);
    void _run(const QString& name, const QJsonArray& args, const QJsonValue& id);
    void _loading(const QWebEngineLoadingInfo& info);
    void _send(Call call);
    void _reply(const std::function<void(const PageReply&)>& done, const PageReply& reply);

    QPointer<QWebEnginePage> m_page;
    QWebChannel* m_channel;
    BridgePort* m_port;
    QHash<QString, WebView::Handler> m_handlers;
    Mode m_mode = Mode::none;
    QUrl m_url;
    // The page of the current local load has finished loading, or failed to.
    bool m_ready = false;
    bool m_failed = false;
    QList<Call> m_waiting;
};
