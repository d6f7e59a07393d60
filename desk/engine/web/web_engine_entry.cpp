// The web engine library's one entry: the WebEngine the interface loads on first use.
#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"

#include <QQuickWindow>
#include <QWebEngineProfile>

namespace {

class Engine final : public WebEngine {
public:
    // Loading the library is the first the engine hears of the application: the scheme of
    // the application's pages is declared before any page exists.
    Engine() {
#if defined(Q_OS_WIN)
        // The views' Qt Quick draws with OpenGL, like the window prepared for them
        // (prepareForWebViews); left alone it would choose Direct3D there, and the window
        // would be rebuilt for the first view. No Qt Quick window exists yet.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#endif
        LocalScheme::registerScheme();
    }
    Q_DISABLE_COPY_MOVE(Engine)
    ~Engine() = default;

    WebView* createView(QWidget* parent, WebView::Events events) override {
        return new DeskWebView(parent, std::move(events));
    }
    void addLocalPage(const QString& path, const QByteArray& content,
                      const QByteArray& mime) override {
        LocalScheme::on(QWebEngineProfile::defaultProfile()).add(path, content, mime);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT WebEngine* quorvel_web_engine() {
    static Engine engine;
    return &engine;
}
