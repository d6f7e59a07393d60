// The embedded browser as the interface uses it. The engine behind it (Qt WebEngine, with
// Qt Quick and Qml under it) lives in a library of its own (desk/engine/web) that is loaded
// the first time a page is opened, so that starting the application maps none of it.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <functional>
#include <type_traits>

class QWidget;

// What a function of a page answered to WebView::callPage.
struct PageReply {
    enum class Status {
        ok,      // the function ran; `value` holds what it returned (null for nothing)
        missing, // the page has no function at that path
        threw,   // the function threw, or returned what JSON cannot hold; `message` says what
        // No page of the application's own answered: the view shows a remote page, the page
        // failed to load, or it was replaced before it answered.
        unavailable,
    };
    Status status = Status::unavailable;
    QJsonValue value;
    QString message;
};

// One web view. It is a widget (`widget()`), owned by its parent and deleted as a widget.
class WebView {
public:
    enum class Load { started, succeeded, failed, stopped };
    // What the view reports; any of them may be left empty.
    struct Events {
        // The start and the end of each load of the page (not of its frames).
        std::function<void(Load)> load;
        std::function<void(int)> progress; // 0 to 100
        // A window the page asked for, on the same host (others go to the system).
        std::function<void(const QUrl&)> windowRequested;
    };

    [[nodiscard]] virtual QWidget* widget() = 0;
    // Opens `url`; the navigation rule compares every later address with it.
    virtual void open(const QUrl& url) = 0;
    // Opens one of the application's own pages (quorvel://app/<path>); the page can reach
    // nothing outside that scheme.
    virtual void openLocal(const QString& path) = 0;
    // The address the view was opened with.
    [[nodiscard]] virtual QUrl home() const = 0;
    // Prints the current page through the system print dialog.
    virtual void printPage() = 0;

    // The message bridge of the application's own pages (openLocal); a remote page never
    // gets it. Such a page sends `quorvel.send(name, ...args)`, or asks with
    // `quorvel.call(name, ...args)` (a Promise of the handler's answer); the handler of that
    // name runs later on the UI thread with the arguments as a JSON array, and never once the
    // view is gone. A name without a handler is ignored (its call() is rejected).
    using Handler = std::function<QJsonValue(const QJsonArray& args)>;
    // `handler` answers a QJsonValue, or nothing (call() then resolves to null); one that
    // throws a std::exception rejects the call with its message. A second handler of the same
    // name replaces the first.
    template <class F> void addHandler(const QString& name, F handler) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const QJsonArray&>>)
            _addHandler(name, [h = std::move(handler)](const QJsonArray& args) mutable {
                h(args);
                return QJsonValue();
            });
        else
            _addHandler(name, Handler(std::move(handler)));
    }
    // Runs the function of the application's own page at `path` (from window:
    // "mouth.update") with `args`, handed over as JSON, and gives `done` its result, later and
    // only while the view lives (without `done`, a failure is logged). Calls made before the
    // page has finished loading wait for it and then run in order; a remote page is never
    // called (unavailable).
    virtual void callPage(const QString& path, const QJsonArray& args = {},
                          std::function<void(const PageReply&)> done = {}) = 0;

protected:
    virtual void _addHandler(const QString& name, Handler handler) = 0;
    WebView() = default;
    ~WebView() = default;
    Q_DISABLE_COPY_MOVE(WebView)
};

class WebEngine {
public:
    // A new view with `parent` (none: the caller places it), reporting to `events`.
    [[nodiscard]] virtual WebView* createView(QWidget* parent, WebView::Events events) = 0;
    // Serves `content` as `mime` at quorvel://app/<path> to the views' local pages.
    virtual void addLocalPage(const QString& path, const QByteArray& content,
                              const QByteArray& mime) = 0;

protected:
    WebEngine() = default;
    ~WebEngine() = default;
    Q_DISABLE_COPY_MOVE(WebEngine)
};

// The engine, its library loaded on the first call. Throws std::runtime_error with a message
// for the user when the library cannot be loaded.
[[nodiscard]] WebEngine& webEngine();

// What the engine needs before the application object exists (OpenGL contexts shared with
// the windows); without it the engine would have to be mapped at start-up. Call first thing
// in main.
void prepareForWebEngine();

// Web views are composed into their window with the graphics pipeline (OpenGL); a window
// that was shown without it is destroyed and created again when its first web view appears,
// and goes black for a moment. Called on a window's root before the window is first shown,
// this gives the window that pipeline from its first frame (through a hidden OpenGL widget,
// which needs neither the engine nor Qt Quick), so opening a web page never rebuilds it.
// Does nothing where windows cannot draw with OpenGL (or prepareForWebEngine was not called).
void prepareForWebViews(QWidget* root);

// The name of the exported function of the web engine's library, returning WebEngine*.
inline constexpr const char* kWebEngineEntry = "quorvel_web_engine";
