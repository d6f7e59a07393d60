// DeskWebView: the embedded browser of web modules and local pages. It applies the
// navigation rule to the main frame and to every window a page opens, lets frames load web
// addresses in place and filters their other addresses like the page's, hands other
// addresses to the system, reports new same-host windows instead of opening them, routes
// the page's window.print() to the system print dialog, and gives the application's own
// pages the message bridge (PageBridge).
#pragma once

#include "desk/ui/web/web_engine.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

class LocalOnly;
class PageBridge;

class DeskWebPage final : public QWebEnginePage {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskWebPage)

public:
    explicit DeskWebPage(QObject* parent = nullptr);
    // The address the rule compares with (the one the view was opened with).
    void setHome(const QUrl& home) { m_home = home; }
    [[nodiscard]] QUrl home() const { return m_home; }

Q_SIGNALS:
    // A same-host window the page asked for.
    void windowRequested(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl m_home;
};

class DeskWebView final : public QWebEngineView, public WebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskWebView)

public:
    explicit DeskWebView(QWidget* parent = nullptr, WebView::Events events = {});
    // Reports nothing more once it is being destroyed (its owner may be going too).
    ~DeskWebView() override;

    QWidget* widget() override { return this; }
    void open(const QUrl& url) override;
    void openLocal(const QString& path) override;
    [[nodiscard]] QUrl home() const override { return m_page->home(); }
    void printPage() override;
    void callPage(const QString& path, const QJsonArray& args,
                  std::function<void(const PageReply&)> done) override;

    [[nodiscard]] DeskWebPage* deskPage() const { return m_page; }

Q_SIGNALS:
    // A message of the page that reached no handler (its name; empty when it was not the
    // bridge's JSON).
    void messageIgnored(const QString& name);

protected:
    void childEvent(QChildEvent* event) override;
    void _addHandler(const QString& name, Handler handler) override;

private:
    void _load(const QUrl& url, bool local);

    DeskWebPage* m_page;
    // Deleted before the page, so that nothing the page reports on its way out arrives.
    std::unique_ptr<PageBridge> m_bridge;
    WebView::Events m_events;
    LocalOnly* m_localOnly = nullptr;
    bool m_printing = false;
};

// Opens `url` outside the application (browser, mail, phone, WhatsApp); addresses of any
// other scheme (local files among them) are dropped.
void openExternally(const QUrl& url);
