// WebPage: a module that is a page of the account's web site, opened inside the module
// area through a one-time signed link from the workstation's own server. While the link is
// requested a strip at the top says so. Without a connection (or when the server refuses)
// it says so and offers to try again; offline, it also tries again by itself as soon as a
// synchronisation reaches the server.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class Desk;
class WebView;
class QProgressBar;
class QStackedLayout;
class QLabel;

class WebPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebPage)

public:
    WebPage(Desk& desk, QString path, QString title, QWidget* parent = nullptr);

    // The server path of `path`: unchanged when it starts with "/", else under the
    // workspace ("/clinic/<slug>/<path>").
    [[nodiscard]] static QString pathFor(const Desk& desk, const QString& path);

    // Asks for the signed link and shows it (also the retry button's action).
    QCoro::Task<void> open();

    [[nodiscard]] std::optional<QString> url() const { return m_url; }
    // "offline", a refusal's message, or none.
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] bool loading() const { return m_loading; }
    // The web view once the link is known (its engine loaded then), else none.
    [[nodiscard]] WebView* view() const { return m_view; }
    // The strip at the top shown while the signed link is requested.
    [[nodiscard]] QWidget* loadingStrip() const { return m_strip; }

private:
    void _redraw();
    void _pushWindow(const QUrl& url);
    void _deskChanged();

    Desk& m_desk;
    QString m_path;
    QString m_title;
    std::optional<QString> m_url;
    std::optional<QString> m_error;
    bool m_loading = true;
    bool m_requesting = false;
    // When the last attempt failed as offline; a synchronisation that reached the server
    // after it retries.
    QDateTime m_failedAt;
    QStackedLayout* m_stack;
    QWidget* m_failure;
    QLabel* m_failIcon;
    QLabel* m_failTitle;
    QLabel* m_failText;
    QWidget* m_browser;
    WebView* m_view = nullptr;
    QProgressBar* m_bar;
    QWidget* m_strip;
    QWidget* m_viewBox;
};
