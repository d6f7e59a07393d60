// DeskWebView: the embedded browser of web modules and local pages. It applies the
// navigation rule to the main frame and to every window a page opens, lets frames load web
// addresses in place and filters their other addresses like the page's, hands other
// addresses to the system, reports new same-host windows instead of opening them, and
// routes the page's window.print() to the system print dialog.
#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QCoroTask>

class LocalOnly;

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

class DeskWebView final : public QWebEngineView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskWebView)

public:
    explicit DeskWebView(QWidget* parent = nullptr);
    void open(const QUrl& url);
    // Opens one of the application's own pages (quorvel://app/<path>); the page can reach
    // nothing outside that scheme.
    void openLocal(const QString& path);
    [[nodiscard]] DeskWebPage* deskPage() const { return m_page; }
    // Prints the current page through the system print dialog.
    QCoro::Task<void> printPage();

protected:
    void childEvent(QChildEvent* event) override;

private:
    DeskWebPage* m_page;
    LocalOnly* m_localOnly = nullptr;
    bool m_printing = false;
};

// Web views draw through Qt Quick, which needs the whole window composed with the graphics
// pipeline: a window shown without it is destroyed and created again when its first web view
// appears, and goes black for a moment. Called on a window's root before the window is first
// shown, this gives the window that pipeline from the start (through a hidden Qt Quick
// widget), so opening a web page never rebuilds it.
void prepareForWebViews(QWidget* root);

// Opens `url` outside the application (browser, mail, phone, WhatsApp); addresses of any
// other scheme (local files among them) are dropped.
void openExternally(const QUrl& url);
