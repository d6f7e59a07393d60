// PageBridge and its scripts.
#include "desk/engine/web/page_bridge.h"

#include "desk/ui/web/script_literal.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <optional>
#include <utility>

namespace {

QString resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// Page scripts of the bridge: in the main frame only, before the page's own scripts run.
QWebEngineScript script(const QString& name, quint32 world, const QString& source) {
    QWebEngineScript s;
    s.setName(name);
    s.setWorldId(world);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setRunsOnSubFrames(false);
    s.setSourceCode(source);
    return s;
}

// The relay, in the application's script world. Qt's channel client goes inside it, so that
// it too exists only where the relay starts.
const QWebEngineScript& relayScript() {
    static const QWebEngineScript relay = [] {
        QString source = resource(QStringLiteral(":/quorvel-web/bridge_relay.js"));
        source.replace(QLatin1String("/* QWEBCHANNEL */"),
                       resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
        return script(QStringLiteral("quorvel-bridge-relay"), QWebEngineScript::ApplicationWorld,
                      source);
    }();
    return relay;
}

// window.quorvel, in the page's own world.
const QWebEngineScript& pageScript() {
    static const QWebEngineScript page =
        script(QStringLiteral("quorvel-bridge-page"), QWebEngineScript::MainWorld,
               resource(QStringLiteral(":/quorvel-web/bridge_page.js")));
    return page;
}

const QString& callScript() {
    static const QString source = resource(QStringLiteral(":/quorvel-web/bridge_call.js"));
    return source;
}

PageReply replyFrom(const QVariant& result) {
    // Anything but the call script's JSON text means that its page went away unanswered.
    PageReply reply;
    if (result.typeId() != QMetaType::QString) return reply;
    const QJsonObject answer = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    const QString status = answer.value(QLatin1String("s")).toString();
    if (status == QLatin1String("ok")) {
        reply.status = PageReply::Status::ok;
        reply.value = answer.value(QLatin1String("v"));
    } else if (status == QLatin1String("missing")) {
        reply.status = PageReply::Status::missing;
    } else if (status == QLatin1String("threw")) {
        reply.status = PageReply::Status::threw;
        reply.message = answer.value(QLatin1String("m")).toString();
    }
    return reply;
}

} // namespace

PageBridge::PageBridge(QWebEnginePage* page)
    : m_page(page), m_channel(new QWebChannel(this)),
      m_port(new BridgePort([this](const QString& message) { _received(message); }, this)) {
    m_channel->registerObject(QStringLiteral("quorvelBridge"), m_port);
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { _loading(info); });
}

PageBridge::~PageBridge() {
    if (m_page && m_mode == Mode::local) m_page->setWebChannel(nullptr);
}

void PageBridge::opening(const QUrl& url, bool local) {
    m_url = url;
    m_ready = false;
    m_failed = false;
    const Mode mode = local ? Mode::local : Mode::remote;
    if (mode != m_mode) {
        QWebEngineScriptCollection& scripts = m_page->scripts();
        if (local) {
            scripts.insert(relayScript());
            scripts.insert(pageScript());
            m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        } else if (m_mode == Mode::local) {
            scripts.remove(relayScript());
            scripts.remove(pageScript());
            m_page->setWebChannel(nullptr);
        }
        m_mode = mode;
    }
    if (!local)
        for (Call& call : std::exchange(m_waiting, {}))
            _reply(call.done, PageReply{});
}

void PageBridge::addHandler(const QString& name, WebView::Handler handler) {
    m_handlers.insert(name, std::move(handler));
}

void PageBridge::call(const QString& path, const QJsonArray& args,
                      std::function<void(const PageReply&)> done) {
    Call call{path, args, std::move(done)};
    if (m_mode == Mode::remote || m_failed)
        _reply(call.done, PageReply{});
    else if (m_ready)
        _send(std::move(call));
    else
        m_waiting << std::move(call);
}

void PageBridge::_loading(const QWebEngineLoadingInfo& info) {
    // Only the load of the page the view opened counts: pages it moves to later are served
    // as they come, and a navigation the view cancels changes nothing.
    if (m_mode != Mode::local || info.url() != m_url) return;
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_ready = false;
        m_failed = false;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_ready = true;
        for (Call& call : std::exchange(m_waiting, {}))
            _send(std::move(call));
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_failed = true;
        for (Call& call : std::exchange(m_waiting, {}))
            _reply(call.done, PageReply{});
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void PageBridge::_send(Call call) {
    // The path and the arguments enter the script as JSON literals, never as source text.
    const QString source = callScript() + QLatin1Char('(') + scriptLiteral(call.path) +
                           QLatin1Char(',') + scriptLiteral(call.args) + QLatin1Char(')');
    m_page->runJavaScript(source, QWebEngineScript::MainWorld,
                          [self = QPointer<PageBridge>(this), path = call.path,
                           done = std::move(call.done)](const QVariant& result) {
                              if (!self) return;
                              const PageReply reply = replyFrom(result);
                              if (!done && (reply.status == PageReply::Status::missing ||
                                            reply.status == PageReply::Status::threw))
                                  qWarning("web page call %s failed: %s", qPrintable(path),
                                           reply.status == PageReply::Status::missing
                                               ? "no such function"
                                               : qPrintable(reply.message));
                              self->_reply(done, reply);
                          });
}

void PageBridge::_reply(const std::function<void(const PageReply&)>& done, const PageReply& reply) {
    // Always from the event loop, never inside the caller's call or the engine's report, and
    // never once the view (and with it this bridge) is gone.
    if (!done) return;
    QMetaObject::invokeMethod(
        this, [done, reply] { done(reply); }, Qt::QueuedConnection);
}

void PageBridge::_received(const QString& message) {
    const QJsonObject m = QJsonDocument::fromJson(message.toUtf8()).object();
    const QJsonValue name = m.value(QLatin1String("n"));
    const QJsonValue args = m.value(QLatin1String("a"));
    if (!name.isString() || !args.isArray()) {
        Q_EMIT ignored(QString());
        return;
    }
    // The handler runs from the event loop rather than inside the channel's delivery, so that
    // it may close the view; queued on this bridge, it is dropped when the view is gone.
    QMetaObject::invokeMethod(
        this,
        [this, name = name.toString(), args = args.toArray(), id = m.value(QLatin1String("c"))] {
            _run(name, args, id);
        },
        Qt::QueuedConnection);
}

void PageBridge::_run(const QString& name, const QJsonArray& args, const QJsonValue& id) {
    const auto answer = [this, &id](const QString& key, const QJsonValue& value) {
        if (!id.isDouble()) return;
        const QJsonObject a{{QStringLiteral("c"), id}, {key, value}};
        Q_EMIT m_port->answered(QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)));
    };
    const auto found = m_handlers.constFind(name);
    if (found == m_handlers.cend()) {
        answer(QStringLiteral("e"), QStringLiteral("no handler named %1").arg(name));
        Q_EMIT ignored(name);
        return;
    }
    // A copy: the handler may replace itself, or delete the view and this bridge with it.
    const WebView::Handler handler = *found;
    const QPointer<PageBridge> self(this);
    QJsonValue value;
    std::optional<QString> failure;
    try {
        value = handler(args);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self) return;
    if (!failure) {
        answer(QStringLiteral("v"), value.isUndefined() ? QJsonValue() : value);
        return;
    }
    if (!id.isDouble())
        qWarning("web page handler %s failed: %s", qPrintable(name), qPrintable(*failure));
    answer(QStringLiteral("e"), *failure);
}
