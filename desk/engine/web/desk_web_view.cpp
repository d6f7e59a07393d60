// DeskWebView and its page.
#include "desk/engine/web/desk_web_view.h"

#include "desk/engine/web/local_scheme.h"
#include "desk/engine/web/page_bridge.h"
#include "desk/engine/web/web_route.h"

#ifdef QUORVEL_HAVE_CUPS
#include "desk/engine/print/cups_job.h"
#endif

#include <QChildEvent>
#include <QDesktopServices>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <memory>

void openExternally(const QUrl& url) {
    // A page may only send the user to addresses meant for other programs (the browser,
    // mail, phone, WhatsApp); local files and other schemes would start arbitrary handlers.
    static const QStringList allowed{QStringLiteral("http"), QStringLiteral("https"),
                                     QStringLiteral("mailto"), QStringLiteral("tel"),
                                     QStringLiteral("whatsapp")};
    if (!allowed.contains(url.scheme().toLower())) return;
    QDesktopServices::openUrl(url);
}

namespace {

// The page handed to the engine for a window the page opens: it learns the address from
// the first navigation, reports it and goes away; the window itself is never shown.
class WindowCatcher final : public QWebEnginePage {
public:
    WindowCatcher(DeskWebPage* opener)
        : QWebEnginePage(opener->profile(), opener), m_opener(opener) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!m_done && m_opener) {
            m_done = true;
            if (route(m_opener->home(), url) == Route::allow)
                Q_EMIT m_opener->windowRequested(url);
            else
                openExternally(url);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<DeskWebPage> m_opener;
    bool m_done = false;
};

} // namespace

DeskWebPage::DeskWebPage(QObject* parent) : QWebEnginePage(parent) {
    setBackgroundColor(Qt::transparent);
}

bool DeskWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame) {
        // Frames inside a page load what the page embeds, from its own site or another web
        // site, in place. Every other address goes through the same filter as the page's
        // own links: the engine would otherwise hand an accepted address of an unknown
        // scheme to the system's opener itself.
        static const QStringList embedded{QStringLiteral("http"), QStringLiteral("https"),
                                          QStringLiteral("about"), QStringLiteral("data"),
                                          QStringLiteral("blob")};
        if (route(m_home, url) == Route::allow || embedded.contains(url.scheme().toLower()))
            return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        openExternally(url);
        return false;
    }
    if (route(m_home, url) == Route::allow)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    openExternally(url);
    return false;
}

QWebEnginePage* DeskWebPage::createWindow(WebWindowType) {
    return new WindowCatcher(this);
}

DeskWebView::DeskWebView(QWidget* parent, WebView::Events events)
    : QWebEngineView(parent), m_page(new DeskWebPage(this)),
      m_bridge(std::make_unique<PageBridge>(m_page)), m_events(std::move(events)) {
    setPage(m_page);
    connect(m_bridge.get(), &PageBridge::ignored, this, &DeskWebView::messageIgnored);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // window.print() inside the page comes here.
    connect(m_page, &QWebEnginePage::printRequested, this, [this] { printPage(); });
    if (m_events.load) {
        connect(m_page, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) {
                    switch (info.status()) {
                    case QWebEngineLoadingInfo::LoadStartedStatus:
                        m_events.load(Load::started);
                        break;
                    case QWebEngineLoadingInfo::LoadSucceededStatus:
                        m_events.load(Load::succeeded);
                        break;
                    case QWebEngineLoadingInfo::LoadFailedStatus:
                        m_events.load(Load::failed);
                        break;
                    case QWebEngineLoadingInfo::LoadStoppedStatus:
                        m_events.load(Load::stopped);
                        break;
                    }
                });
    }
    if (m_events.progress)
        connect(this, &QWebEngineView::loadProgress, this, [this](int p) { m_events.progress(p); });
    if (m_events.windowRequested)
        connect(m_page, &DeskWebPage::windowRequested, this,
                [this](const QUrl& url) { m_events.windowRequested(url); });
}

DeskWebView::~DeskWebView() {
    m_page->disconnect(this);
    disconnect(this, nullptr, this, nullptr);
    m_bridge.reset();
}

void DeskWebView::childEvent(QChildEvent* event) {
    QWebEngineView::childEvent(event);
    if (event->type() != QEvent::ChildAdded) return;
    // The engine draws into a Qt Quick widget it adds as a child once a page starts. The
    // window composes that widget's frames only where it repaints: a frame that arrives
    // after the view was last painted (the first one, usually) stayed off the screen, and
    // the page looked blank until something else repainted it. Each drawn frame repaints
    // the view (Qt folds repeated requests into one).
    if (auto* surface = qobject_cast<QQuickWidget*>(event->child()))
        connect(
            surface->quickWindow(), &QQuickWindow::afterRendering, this, [this] { update(); },
            Qt::QueuedConnection);
}

void DeskWebView::open(const QUrl& url) {
    _load(url, false);
}

void DeskWebView::openLocal(const QString& path) {
    LocalScheme::on(m_page->profile());
    if (!m_localOnly) m_localOnly = new LocalOnly(this);
    _load(LocalScheme::url(path), true);
}

void DeskWebView::_load(const QUrl& url, bool local) {
    // A local page reaches nothing outside its scheme; a web page opened later in the same
    // view loads as any other.
    m_page->setUrlRequestInterceptor(local ? m_localOnly : nullptr);
    m_bridge->opening(url, local);
    m_page->setHome(url);
    load(url);
}

void DeskWebView::_addHandler(const QString& name, Handler handler) {
    m_bridge->addHandler(name, std::move(handler));
}

void DeskWebView::callPage(const QString& path, const QJsonArray& args,
                           std::function<void(const PageReply&)> done) {
    m_bridge->call(path, args, std::move(done));
}

void DeskWebView::printPage() {
    if (m_printing) return;
    m_printing = true;
    // The printer lives while the dialog is open and then until the page is printed (or the
    // view is gone): the connections below hold it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title());
    auto* dialog = new QPrintDialog(printer.get(), window());
    dialog->setObjectName(QStringLiteral("printDialog"));
    connect(dialog, &QDialog::finished, this, [this, dialog, printer](int result) {
        dialog->deleteLater();
        if (result != QDialog::Accepted) {
            m_printing = false;
            return;
        }
        QWebEnginePage* shown = page();
        // "Print to file": the page's own PDF.
        if (printer->outputFormat() == QPrinter::PdfFormat &&
            !printer->outputFileName().isEmpty()) {
            connect(
                shown, &QWebEnginePage::pdfPrintingFinished, this, [this] { m_printing = false; },
                Qt::SingleShotConnection);
            shown->printToPdf(printer->outputFileName(), printer->pageLayout(),
                              printer->pageRanges());
            return;
        }
#ifdef QUORVEL_HAVE_CUPS
        // The printer gets the page as the engine writes it to PDF: vector text, not pictures.
        const QPointer<DeskWebView> self(this);
        shown->printToPdf(
            [self, printer](const QByteArray& pdf) {
                if (!pdf.isEmpty())
                    cups::submitPdf(pdf, printer->printerName(), printer->docName(), printer.get(),
                                    true);
                if (self) self->m_printing = false;
            },
            printer->pageLayout(), printer->pageRanges());
#else
        connect(
            this, &QWebEngineView::printFinished, this, [this, printer] { m_printing = false; },
            Qt::SingleShotConnection);
        print(printer.get());
#endif
    });
    dialog->open();
}
