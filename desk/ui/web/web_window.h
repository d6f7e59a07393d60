// WebWindow: a page opened in a new window (by a web module or a medical report), shown as
// a screen of the module's stack with a back button and a print button.
#pragma once

#include <QUrl>
#include <QWidget>

class WebView;

class WebWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebWindow)

public:
    WebWindow(const QUrl& url, const QString& title, QWidget* parent = nullptr);
    // None when the web engine could not be loaded (the window then says so).
    [[nodiscard]] WebView* view() const { return m_view; }
    [[nodiscard]] QUrl url() const { return m_url; }

private:
    QUrl m_url;
    WebView* m_view = nullptr;
};
