// The message bridge of the application's own pages, on the real engine, headless: page
// messages reach the named handlers with their JSON, the application calls page functions
// with JSON arguments and reads their results (calls made before the page has loaded wait
// for it), failures are told apart, a view that is gone hears nothing more, and a remote
// page gets no bridge at all.
#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/web/script_literal.h"
#include "desk/ui/web/web_engine.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebEngineScript>
#include <optional>

Q_DECLARE_METATYPE(PageReply::Status)

namespace {

constexpr int kWait = 20000;

QByteArray pageWith(const QString& script) {
    return "<!doctype html><html><head><meta charset='utf-8'></head><body><script>" +
           script.toUtf8() + "</script></body></html>";
}

// A view on a shown host widget, with handlers that record what each name heard.
struct Bench {
    QWidget host;
    WebView* view;
    QHash<QString, QList<QJsonArray>> heard;
    QList<WebView::Load> loads;

    Bench() {
        host.resize(500, 400);
        WebView::Events events;
        events.load = [this](WebView::Load load) { loads << load; };
        view = webEngine().createView(&host, std::move(events));
        view->widget()->resize(500, 400);
        host.show();
    }
    void record(const QStringList& names) {
        for (const QString& name : names)
            view->addHandler(name, [this, name](const QJsonArray& args) { heard[name] << args; });
    }
    [[nodiscard]] DeskWebView* engine() const { return qobject_cast<DeskWebView*>(view->widget()); }
};

// The reply of one call into the page.
std::optional<PageReply> callAndWait(WebView* view, const QString& path, const QJsonArray& args) {
    std::optional<PageReply> reply;
    view->callPage(path, args, [&reply](const PageReply& r) { reply = r; });
    if (!QTest::qWaitFor([&reply] { return reply.has_value(); }, kWait)) return std::nullopt;
    return reply;
}

// What `script` evaluates to in the page's world `world`, bypassing the bridge.
QString evaluate(DeskWebView* view, const QString& script, quint32 world) {
    std::optional<QString> result;
    view->page()->runJavaScript(script, world,
                                [&result](const QVariant& v) { result = v.toString(); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kWait))
        return QStringLiteral("no answer");
    return result.value_or(QStringLiteral("no answer"));
}

// A web site on 127.0.0.1 that answers every request with `page`.
class Site final : public QObject {
public:
    explicit Site(QByteArray page) : m_page(std::move(page)) {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                             "Connection: close\r\nContent-Length: " +
                             QByteArray::number(m_page.size()) + "\r\n\r\n" + m_page);
                    s->disconnectFromHost();
                });
        });
    }
    [[nodiscard]] QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/page").arg(m_server.serverPort()));
    }

private:
    QByteArray m_page;
    QTcpServer m_server;
};

} // namespace

class TestWebBridge final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Warnings fail the test (a script error of the bridge among them), except the headless
    // platform's and the engine's own notices (its error page's included).
    void init() {
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("^(?!This plugin does not support|QStandardPaths: |"
                           "No suitable graphics backend found|crbug/1173575).")));
    }

    // One value through every path: written into the page's own script, sent by the page to a
    // handler, and handed by the application to a page function whose result it reads back.
    // The call is made before the page has loaded: it must wait for the whole page.
    void valuesCrossBothWays_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("object") << QJsonValue(QJsonObject{
            {"tooth", 11}, {"after", true}, {"teeth", QJsonObject{{"18", QJsonObject{{"x", 1}}}}}});
        QTest::newRow("quotes and backslashes")
            << QJsonValue(QStringLiteral("he said \"no\" \\ 'then' \\\" `${x}` \n\t end"));
        QTest::newRow("Arabic") << QJsonValue(QStringLiteral("يمين المريض — سنّ ١١ «تاج»"));
        QTest::newRow("script end")
            << QJsonValue(QStringLiteral("</script><script>window.broken = 1</script><!--"));
        QTest::newRow("line separators") << QJsonValue(QStringLiteral("a\u2028b\u2029c"));
        QTest::newRow("array") << QJsonValue(
            QJsonArray{1.5, QJsonValue(), false, "", QJsonArray{}});
        QTest::newRow("number") << QJsonValue(-0.25);
    }
    void valuesCrossBothWays() {
        QFETCH(QJsonValue, value);
        const QString path = QStringLiteral("echo-%1.html").arg(QTest::currentDataTag());
        webEngine().addLocalPage(
            path,
            pageWith(QStringLiteral("quorvel.send('inline', %1);"
                                    "window.echo = function (...args) {"
                                    "  quorvel.send('echoed', ...args);"
                                    "  return {args: args, state: document.readyState,"
                                    "          broken: 'broken' in window};"
                                    "};")
                         .arg(scriptLiteral(value))),
            "text/html");
        Bench b;
        b.record({QStringLiteral("inline"), QStringLiteral("echoed")});
        b.view->openLocal(path);
        const auto reply = callAndWait(b.view, QStringLiteral("echo"),
                                       QJsonArray{value, QStringLiteral("second")});
        QVERIFY(reply);
        QCOMPARE(reply->status, PageReply::Status::ok);
        QCOMPARE(reply->value, QJsonValue(QJsonObject{{"args", QJsonArray{value, "second"}},
                                                      {"state", "complete"},
                                                      {"broken", false}}));
        QTRY_COMPARE_WITH_TIMEOUT(b.heard.value("echoed").size(), 1, kWait);
        QCOMPARE(b.heard.value("echoed"), (QList<QJsonArray>{QJsonArray{value, "second"}}));
        QCOMPARE(b.heard.value("inline"), QList<QJsonArray>{QJsonArray{value}});
    }

    // What a call into the page answers when it cannot run as asked.
    void callFailures_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJsonArray>("args");
        QTest::addColumn<PageReply::Status>("status");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message");
        const QString page = QStringLiteral("calls.html");
        const auto row = [&](const char* tag, const QString& on, const char* function,
                             PageReply::Status status, const QJsonValue& value = {},
                             const QString& message = {}) {
            QTest::newRow(tag) << on << QString::fromLatin1(function) << QJsonArray{2} << status
                               << value << message;
        };
        row("method keeps its object", page, "box.inner.twice", PageReply::Status::ok, 6);
        row("nothing returned", page, "quiet", PageReply::Status::ok);
        row("no such function", page, "nothing", PageReply::Status::missing);
        row("no such object", page, "box.none.deeper", PageReply::Status::missing);
        row("not a function", page, "box.inner.factor", PageReply::Status::missing);
        row("thrown", page, "boom", PageReply::Status::threw, {}, QStringLiteral("انكسر \"الفك\""));
        row("result JSON cannot hold", page, "cyclic", PageReply::Status::threw, {},
            QStringLiteral("circular"));
        row("page that failed to load", QStringLiteral("no-such-page.html"), "quiet",
            PageReply::Status::unavailable);
    }
    void callFailures() {
        QFETCH(QString, page);
        QFETCH(QString, function);
        QFETCH(QJsonArray, args);
        QFETCH(PageReply::Status, status);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        webEngine().addLocalPage(
            QStringLiteral("calls.html"),
            pageWith(QStringLiteral(
                "window.box = {inner: {factor: 3, twice(n) { return this.factor * n; }}};"
                "window.quiet = function () {};"
                "window.boom = function () { throw new Error('انكسر \"الفك\"'); };"
                "window.cyclic = function () { const o = {}; o.o = o; return o; };")),
            "text/html");
        Bench b;
        b.view->openLocal(page);
        // Once while the page loads, once when it is there (or has failed).
        for (int round = 0; round < 2; ++round) {
            const auto reply = callAndWait(b.view, function, args);
            QVERIFY2(reply, round ? "again" : "first");
            QCOMPARE(reply->status, status);
            QCOMPARE(reply->value, value);
            QVERIFY2(message.isEmpty() ? reply->message.isEmpty()
                                       : reply->message.contains(message),
                     qPrintable(reply->message));
        }
    }

    // The page asks handlers for answers; what reaches no handler is ignored, and seen.
    void pageCallsHandlers() {
        webEngine().addLocalPage(
            QStringLiteral("ask.html"),
            pageWith(QStringLiteral(
                "document.dispatchEvent(new CustomEvent('quorvel-bridge-out', {detail: '{no'}));"
                "quorvel.send('nobody', 1);"
                "quorvel.call('sum', 2, 3).then(v => quorvel.send('got', v));"
                "quorvel.call('quiet').then(v => quorvel.send('got', v));"
                "quorvel.call('nobody').catch(e => quorvel.send('refused', e.message));"
                "quorvel.call('fails').catch(e => quorvel.send('refused', e.message));")),
            "text/html");
        Bench b;
        QSignalSpy ignored(b.engine(), &DeskWebView::messageIgnored);
        b.record({QStringLiteral("got"), QStringLiteral("refused")});
        b.view->addHandler(QStringLiteral("sum"), [](const QJsonArray& a) {
            return QJsonValue(a.at(0).toDouble() + a.at(1).toDouble());
        });
        int quiet = 0;
        b.view->addHandler(QStringLiteral("quiet"), [&quiet](const QJsonArray&) { ++quiet; });
        b.view->addHandler(QStringLiteral("fails"), [](const QJsonArray&) -> QJsonValue {
            throw std::runtime_error("رُفض الطلب");
        });
        b.view->openLocal(QStringLiteral("ask.html"));
        QTRY_COMPARE_WITH_TIMEOUT(b.heard.value("got").size() + b.heard.value("refused").size(), 4,
                                  kWait);
        QCOMPARE(b.heard.value("got"),
                 (QList<QJsonArray>{QJsonArray{5}, QJsonArray{QJsonValue()}}));
        QCOMPARE(quiet, 1);
        QCOMPARE(b.heard.value("refused"),
                 (QList<QJsonArray>{QJsonArray{"no handler named nobody"},
                                    QJsonArray{QStringLiteral("رُفض الطلب")}}));
        // Everything the page sent before its last answers was dealt with before them.
        QCOMPARE(ignored.size(), 3);
        QCOMPARE(ignored.at(0).at(0).toString(), QString());
        QCOMPARE(ignored.at(1).at(0).toString(), QStringLiteral("nobody"));
        QCOMPARE(ignored.at(2).at(0).toString(), QStringLiteral("nobody"));
    }

    // Once its view is deleted, no handler and no caller of the view hears from it again: not
    // the page's next message, not a call in flight, not a call still waiting for the page.
    void goneViewHearsNothing() {
        webEngine().addLocalPage(
            QStringLiteral("bye.html"),
            pageWith(QStringLiteral("window.late = () => 1;"
                                    "quorvel.send('first'); quorvel.send('second');")),
            "text/html");
        int replies = 0;
        const auto count = [&replies](const PageReply&) { ++replies; };
        bool gone = false;
        bool second = false;
        Bench b;
        b.view->addHandler(QStringLiteral("first"), [&](const QJsonArray&) {
            b.view->callPage(QStringLiteral("late"), {}, count);
            delete b.view->widget();
            gone = true;
        });
        b.view->addHandler(QStringLiteral("second"),
                           [&second](const QJsonArray&) { second = true; });
        b.view->openLocal(QStringLiteral("bye.html"));

        Bench waiting;
        waiting.view->openLocal(QStringLiteral("bye.html"));
        waiting.view->callPage(QStringLiteral("late"), {}, count);
        delete waiting.view->widget();

        QTRY_VERIFY_WITH_TIMEOUT(gone, kWait);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!second);
        QCOMPARE(replies, 0);
    }

    // A web page, in a new view or in one that showed a local page before, has no bridge in
    // either of its script worlds: what it sends reaches no handler, and the application does
    // not call into it.
    void remotePagesGetNoBridge_data() {
        QTest::addColumn<bool>("localFirst");
        QTest::newRow("new view") << false;
        QTest::newRow("after a local page") << true;
    }
    void remotePagesGetNoBridge() {
        QFETCH(bool, localFirst);
        const QString attempts = QStringLiteral(
            "try { quorvel.send('probe', 'api'); } catch (e) {}"
            "document.dispatchEvent(new CustomEvent('quorvel-bridge-out',"
            "  {detail: JSON.stringify({n: 'probe', a: ['event']})}));"
            "try { qt.webChannelTransport.send(JSON.stringify({type: 6, object: 'quorvelBridge',"
            "  method: 'post', args: [JSON.stringify({n: 'probe', a: ['transport']})], id: 1}));"
            "} catch (e) {}"
            "window.reach = () => [typeof window.quorvel, typeof window.qt];");
        Site site(pageWith(attempts));
        webEngine().addLocalPage(
            QStringLiteral("near.html"),
            pageWith(QStringLiteral("quorvel.send('probe', 'local');") + attempts), "text/html");
        Bench b;
        b.record({QStringLiteral("probe")});
        QList<QJsonArray> heard;
        if (localFirst) {
            b.view->openLocal(QStringLiteral("near.html"));
            // The local page has the bridge, in a world its scripts cannot see into.
            const auto local = callAndWait(b.view, QStringLiteral("reach"), {});
            QVERIFY(local);
            QCOMPARE(local->value, QJsonValue(QJsonArray{"object", "undefined"}));
            heard = {QJsonArray{"local"}, QJsonArray{"api"}, QJsonArray{"event"}};
            QTRY_COMPARE_WITH_TIMEOUT(b.heard.value("probe"), heard, kWait);
            b.loads.clear();
        }
        b.view->open(site.url());
        QTRY_VERIFY_WITH_TIMEOUT(b.loads.contains(WebView::Load::succeeded), kWait);
        QCOMPARE(b.engine()->url(), site.url());
        QCOMPARE(
            evaluate(b.engine(), QStringLiteral("reach().join()"), QWebEngineScript::MainWorld),
            QStringLiteral("undefined,undefined"));
        QCOMPARE(evaluate(b.engine(),
                          QStringLiteral("[typeof qt, typeof QWebChannel, typeof quorvel].join()"),
                          QWebEngineScript::ApplicationWorld),
                 QStringLiteral("undefined,undefined,undefined"));
        const auto remote = callAndWait(b.view, QStringLiteral("reach"), {});
        QVERIFY(remote);
        QCOMPARE(remote->status, PageReply::Status::unavailable);
        QCOMPARE(b.heard.value("probe"), heard);
    }
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestWebBridge test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_web_bridge.moc"
