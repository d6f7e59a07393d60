// The engines load on first use: a window prepared for web views maps neither the web
// engine nor Qt Quick, Qml, Pdf or Print Support; printing loads its own engine (and not the
// web one), opening a page loads the web engine, and both work once loaded. This program is
// built beside the application module, where an installed program finds the engines, and
// links neither of them.
#include "desk/ui/print/print_engine.h"
#include "desk/ui/web/web_engine.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

namespace {

// Whether a shared library whose file name starts with `name` is mapped in this process.
bool mapped(const char* name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) qFatal("no /proc/self/maps");
    return maps.readAll().contains(QByteArray("/") + name);
}

} // namespace

class TestEngines final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The faults looked for: the engine complaining that it was loaded too late, and a window
    // given a pipeline its platform lacks. (The engine's notices about the headless
    // platform's graphics come from its own threads and are no fault.)
    void init() {
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("initialized from a plugin|not supported on this platform|"
                           "must be set before")));
    }

    void enginesLoadOnFirstUse() {
        QWidget window;
        window.resize(600, 400);
        prepareForWebViews(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char* lib : {"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6Quick",
                                "libQt6Qml", "libQt6Pdf", "libQt6PrintSupport"})
            QVERIFY2(!mapped(lib), lib);

        // Printing: its engine alone, which answers for a printer that does not exist.
        PrintEngine& print = printEngine();
        QVERIFY(mapped("libQt6PrintSupport"));
#ifdef Q_OS_LINUX
        // Through CUPS the printer gets the PDF as it is: nothing draws its pages here.
        QVERIFY(!mapped("libQt6Pdf"));
#else
        QVERIFY(mapped("libQt6Pdf"));
#endif
        QVERIFY(!mapped("libQt6WebEngineCore"));
        QVERIFY(!print.printTo("%PDF-1.4", QStringLiteral("no-such-queue"), QStringLiteral("t")));
        QCOMPARE(print.describe(QStringLiteral("no-such-queue")), QString());

        // A page: the web engine, whose view loads it and reports the load.
        QList<WebView::Load> loads;
        WebView::Events events;
        events.load = [&loads](WebView::Load load) { loads << load; };
        WebView* view = webEngine().createView(&window, events);
        QVERIFY(mapped("libQt6WebEngineCore"));
        QVERIFY(mapped("libQt6Quick"));
        QCOMPARE(view->widget()->parentWidget(), &window);
        view->widget()->resize(400, 300);
        view->widget()->show();
        const QUrl page(QStringLiteral("about:blank"));
        view->open(page);
        QCOMPARE(view->home(), page);
        QTRY_VERIFY2_WITH_TIMEOUT(loads.contains(WebView::Load::succeeded),
                                  qPrintable(QString::number(loads.size())), 20000);
        QVERIFY(loads.first() == WebView::Load::started);
    }
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    QApplication app(argc, argv);
    TestEngines test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_engines.moc"
