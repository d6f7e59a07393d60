// Embedded web pages on the real engine, headless: the navigation rule, windows a page
// opens (same host pushed with a print button, other hosts to the system), window.print to
// the print dialog, and the offline state while the account server is down.
#include "e2e.h"
#include "ui_support.h"

#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/web/web_engine.h"
#include "desk/ui/web/web_page.h"
#include "desk/ui/web/web_window.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPlatformSurfaceEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

// Records what the application hands to the system's opener.
// Counts the times a window's native surface is destroyed (the window rebuilt).
class SurfaceWatch final : public QObject {
public:
    explicit SurfaceWatch(QWindow* w) { w->installEventFilter(this); }
    int destroyed = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(e)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            ++destroyed;
        return false;
    }
};

class Opener final : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// A loopback web site: every path answers a small page; /page links in and out.
class Site final : public QObject {
    Q_OBJECT

public:
    Site() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { _answer(s); });
        });
    }
    // The same site under two host names: 127.0.0.1 (home) and localhost (another host).
    [[nodiscard]] QString home(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    [[nodiscard]] QString other(const QString& path) const {
        return QStringLiteral("http://localhost:%1/%2").arg(m_server.serverPort()).arg(path);
    }

private:
public:
    QList<QByteArray> seen;

private:
    void _answer(QTcpSocket* s) {
        const QByteArray head = s->readAll();
        const QByteArray path = head.mid(4, head.indexOf(' ', 4) - 4);
        seen << path;
        QByteArray body = "<html><head><title>" + path + "</title></head><body>" + path;
        if (path == "/page")
            body += "<a id=out href='" + other("elsewhere").toUtf8() +
                    "'>out</a>"
                    "<a id=in href='" +
                    home("second").toUtf8() +
                    "'>in</a>"
                    "<a id=file href='file:///etc/hostname'>file</a>";
        if (path == "/framed")
            body = "<html><body style='margin:0'><iframe id=frame src='/inner' "
                   "style='border:0;width:400px;height:200px'></iframe></body></html>";
        if (path == "/red")
            body = "<html><head><title>red</title></head>"
                   "<body style='margin:0;background:#d00000'></body></html>";
        if (path == "/inner")
            body = "<html><body style='margin:0'>"
                   "<a id=unknown href='quorvel-probe:open' "
                   "style='display:block;height:60px'>unknown</a>"
                   "<a id=mail href='mailto:desk@shifa.example' "
                   "style='display:block;height:60px'>mail</a></body></html>";
        body += "</body></html>";
        s->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
};

namespace {
// The engine's view behind a page's or a window's view.
DeskWebView* engineView(WebView* view) {
    return view ? qobject_cast<DeskWebView*>(view->widget()) : nullptr;
}

bool loaded(DeskWebView* view, const QUrl& url) {
    QSignalSpy done(view, &QWebEngineView::loadFinished);
    view->open(url);
    return done.wait(20000) && done.first().first().toBool();
}

void run(DeskWebView* view, const QString& script) {
    view->page()->runJavaScript(script);
}
} // namespace

class TestWeb final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_opener, "open");
    }
    void init() { m_opener.opened.clear(); }

    void pathFor_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("server");
        QTest::newRow("module") << "reports"
                                << "/clinic/demo/reports";
        QTest::newRow("empty") << ""
                               << "/clinic/demo";
        QTest::newRow("absolute") << "/reports/view/7"
                                  << "/reports/view/7";
    }
    void pathFor() {
        QFETCH(QString, path);
        QFETCH(QString, server);
        ui::TestDesk d;
        QCOMPARE(WebPage::pathFor(*d, path), server);
    }

    void navigationRule() {
        Site site;
        DeskWebView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(loaded(&view, QUrl(site.home("page"))));
        run(&view, "document.getElementById('out').click()");
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.opened, QList<QUrl>{QUrl(site.other("elsewhere"))},
                                  10000);
        QTest::qWait(200);
        QCOMPARE(view.url(), QUrl(site.home("page")));
        // A local file is neither opened in place nor handed to the system.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opener, "open");
        run(&view, "document.getElementById('file').click()");
        QTest::qWait(500);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(m_opener.opened.size(), 1);
        QCOMPARE(view.url(), QUrl(site.home("page")));
        QSignalSpy done(&view, &QWebEngineView::loadFinished);
        run(&view, "document.getElementById('in').click()");
        QVERIFY(done.wait(20000));
        QCOMPARE(view.url(), QUrl(site.home("second")));
        QCOMPARE(m_opener.opened.size(), 1);
    }

    // Links inside a frame pass the same scheme filter as the page's own: an unknown scheme
    // is dropped, mail goes to the system, and the page stays.
    void frameLinksFiltered() {
        Site site;
        DeskWebView view;
        view.resize(800, 600);
        view.show();
        QVERIFY(loaded(&view, QUrl(site.home("framed"))));
        QTRY_VERIFY_WITH_TIMEOUT(site.seen.contains("/inner"), 10000);
        QTest::qWait(500);
        QDesktopServices::setUrlHandler(QStringLiteral("quorvel-probe"), &m_opener, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_opener, "open");
        // Real clicks (the engine opens other programs only on a user's gesture): the first
        // link fills the frame's top 60 pixels, the second the next 60.
        QWidget* surface = view.focusProxy();
        QVERIFY(surface);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(30, 30));
        QTest::qWait(800);
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(30, 90));
        QTRY_VERIFY_WITH_TIMEOUT(!m_opener.opened.isEmpty(), 10000);
        QTest::qWait(300);
        QDesktopServices::unsetUrlHandler(QStringLiteral("quorvel-probe"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
        QCOMPARE(m_opener.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:desk@shifa.example"))});
        QCOMPARE(view.url(), QUrl(site.home("framed")));
    }

    void windowsAndPrint() {
        Site site;
        NavStack stack;
        stack.resize(900, 700);
        stack.push(new QLabel(QStringLiteral("الوحدة")));
        auto* first = new WebWindow(QUrl(site.home("page")), QStringLiteral("تقرير"));
        stack.push(first);
        stack.show();
        QSignalSpy done(engineView(first->view()), &QWebEngineView::loadFinished);
        QVERIFY(done.wait(20000));

        // Another host goes to the system; the stack does not move.
        run(engineView(first->view()), QStringLiteral("window.open('%1')").arg(site.other("ext")));
        QTRY_COMPARE_WITH_TIMEOUT(m_opener.opened, QList<QUrl>{QUrl(site.other("ext"))}, 10000);
        QCOMPARE(stack.depth(), 2);

        // The same host opens as a pushed window with its print button.
        run(engineView(first->view()), QStringLiteral("window.open('%1')").arg(site.home("win")));
        QTRY_COMPARE_WITH_TIMEOUT(stack.depth(), 3, 10000);
        auto* pushed = qobject_cast<WebWindow*>(stack.currentWidget());
        QVERIFY(pushed);
        QCOMPARE(pushed->url(), QUrl(site.home("win")));
        QVERIFY(pushed->findChild<QPushButton*>(QStringLiteral("printButton")));

        // window.print() inside the page opens the system print dialog.
        QSignalSpy loadedWin(engineView(pushed->view()), &QWebEngineView::loadFinished);
        QVERIFY(loadedWin.wait(20000));
        run(engineView(pushed->view()), QStringLiteral("window.print()"));
        QTRY_VERIFY_WITH_TIMEOUT(stack.findChild<QDialog*>(QStringLiteral("printDialog")), 10000);
        stack.findChild<QDialog*>(QStringLiteral("printDialog"))->reject();
    }

    void localPagesStayLocal() {
        Site site;
        DeskWebView view;
        view.resize(600, 400);
        view.show();
        LocalScheme::on(view.page()->profile())
            .add(QStringLiteral("probe.html"),
                 "<html><head><title>probe</title></head><body>local"
                 "<img src='" +
                     site.home("leak.png").toUtf8() + "'></body></html>",
                 "text/html");
        QSignalSpy done(&view, &QWebEngineView::loadFinished);
        view.openLocal(QStringLiteral("probe.html"));
        QVERIFY(done.wait(20000));
        QVERIFY(done.first().first().toBool());
        QCOMPARE(view.title(), QStringLiteral("probe"));
        QTest::qWait(300);
        QVERIFY(site.seen.isEmpty());
        // A page the application does not ship is not found.
        QSignalSpy missing(&view, &QWebEngineView::loadFinished);
        view.openLocal(QStringLiteral("nothing.html"));
        QVERIFY(missing.wait(20000));
        QVERIFY(!missing.first().first().toBool());
    }

    void offlineWhileServerDown() {
        e2e::Server server;
        server.demo(QStringLiteral("demo-pass-1"));
        server.start();
        e2e::Proxy proxy(server.url());
        e2e::Station station;
        e2e::linkAndSync(station, proxy.url(), QStringLiteral("owner@shifa.example"),
                         QStringLiteral("demo-pass-1"), QStringLiteral("shifa-dental"));
        proxy.close();
        WebPage page(*station.desk, QStringLiteral("reports"), QStringLiteral("الدخل والتقارير"));
        page.resize(900, 700);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(page.error(), std::optional<QString>(QStringLiteral("offline")),
                                  30000);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("failTitle"))->text(),
                 QStringLiteral("«الدخل والتقارير» تحتاج اتصالاً بالإنترنت"));
        QVERIFY(!page.view());

        // Retry once the server answers: the signed link opens in the page.
        proxy.reopen();
        QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("retryButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.url().has_value(), 30000);
        QVERIFY(!page.error());
        QVERIFY(page.view());
        QCOMPARE(page.view()->home(), QUrl(*page.url()));
        station->stopLoop();
    }

    // While the signed link is requested, a strip at the top says so; the link's page then
    // takes its place.
    void loadingStripWhileTheLinkIsRequested() {
        e2e::Server server;
        server.demo(QStringLiteral("demo-pass-1"));
        server.start();
        e2e::Proxy proxy(server.url());
        e2e::Station station;
        e2e::linkAndSync(station, proxy.url(), QStringLiteral("owner@shifa.example"),
                         QStringLiteral("demo-pass-1"), QStringLiteral("shifa-dental"));
        station->stopLoop();
        proxy.setRule([](const e2e::HttpRequest& r) {
            return r.target.contains("web-link") ? e2e::Action{e2e::Action::hold, 200, {}}
                                                 : e2e::Action{};
        });
        WebPage page(*station.desk, QStringLiteral("reports"), QStringLiteral("الدخل والتقارير"));
        page.resize(900, 700);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(proxy.heldCount(), 1, 10000);
        QVERIFY(page.loadingStrip()->isVisible());
        QVERIFY(page.loadingStrip()->y() < 40);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("webLoadingText"))->text(),
                 QStringLiteral("جارٍ فتح «الدخل والتقارير»…"));
        QVERIFY(!page.view());
        proxy.setRule({});
        proxy.release();
        QTRY_VERIFY_WITH_TIMEOUT(page.view(), 30000);
        QVERIFY(!page.loadingStrip()->isVisible());
        QVERIFY(page.view()->widget()->isVisible());
    }

    // A web module paints its page when shown, every time it is opened in a window that is
    // already on screen, and the window is not rebuilt for it (which flashes it black). On a
    // real X server (the "display" run) the engine's frames reach the screen only through
    // the window's composition, which is what this looks at.
    void pagePaintedWhenShown() {
        Site site;
        e2e::Server server;
        server.demo(QStringLiteral("demo-pass-1"));
        server.start();
        e2e::Proxy proxy(server.url());
        e2e::Station station;
        e2e::linkAndSync(station, proxy.url(), QStringLiteral("owner@shifa.example"),
                         QStringLiteral("demo-pass-1"), QStringLiteral("shifa-dental"));
        station->stopLoop();
        const QByteArray answer = "{\"url\":\"" + site.home("red").toUtf8() + "\"}";
        proxy.setRule([answer](const e2e::HttpRequest& r) {
            return r.target.contains("web-link") ? e2e::Action{e2e::Action::respond, 200, answer}
                                                 : e2e::Action{};
        });
        QWidget window;
        window.resize(900, 700);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        // As the application's window is.
        prepareForWebViews(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SurfaceWatch rebuilt(window.windowHandle());
        const WId native = window.winId();
        for (int round = 0; round < 8; ++round) {
            auto* page = new WebPage(*station.desk, QStringLiteral("reports"),
                                     QStringLiteral("الدخل والتقارير"), &window);
            col->addWidget(page);
            page->show();
            QTRY_VERIFY_WITH_TIMEOUT(page->view(), 20000);
            QSignalSpy done(engineView(page->view()), &QWebEngineView::loadFinished);
            QVERIFY(done.wait(20000));
            // What the screen shows (a grab of the widget would paint it afresh).
            const auto red = [page, &window] {
                const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
                const QPoint mid = page->mapTo(&window, page->rect().center());
                const QColor c = shot.pixelColor(mid);
                return c.red() > 180 && c.green() < 60 && c.blue() < 60;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(red(), qPrintable(QString::number(round)), 10000);
            delete page;
        }
        QCOMPARE(rebuilt.destroyed, 0);
        QCOMPARE(window.winId(), native);
    }

    // Offline, the page opens by itself once a synchronisation reaches the server again.
    void offlineRetriesByItself() {
        e2e::Server server;
        server.demo(QStringLiteral("demo-pass-1"));
        server.start();
        e2e::Proxy proxy(server.url());
        e2e::Station station;
        e2e::linkAndSync(station, proxy.url(), QStringLiteral("owner@shifa.example"),
                         QStringLiteral("demo-pass-1"), QStringLiteral("shifa-dental"));
        station->stopLoop();
        proxy.close();
        WebPage page(*station.desk, QStringLiteral("reports"), QStringLiteral("الدخل والتقارير"));
        page.resize(900, 700);
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(page.error(), std::optional<QString>(QStringLiteral("offline")),
                                  30000);
        // A synchronisation that still fails changes nothing.
        try {
            e2e::await(station->syncNow());
        } catch (const std::exception&) {
        }
        QTest::qWait(300);
        QCOMPARE(page.error(), std::optional<QString>(QStringLiteral("offline")));
        proxy.reopen();
        e2e::await(station->syncNow());
        QTRY_VERIFY_WITH_TIMEOUT(page.url().has_value(), 30000);
        QVERIFY(!page.error());
        QVERIFY(page.view());
        station->stopLoop();
    }

private:
    Opener m_opener;
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestWeb test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_web.moc"
