// Loading the web engine, and what the window and the application need before it.
#include "desk/ui/web/web_engine.h"

#include "desk/ui/app/engine_library.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLWidget>

WebEngine& webEngine() {
    return engineFrom<WebEngine>(QStringLiteral("quorvel-web"), kWebEngineEntry,
                                 QStringLiteral("تعذّر تشغيل عارض صفحات الويب على هذا الجهاز."));
}

void prepareForWebEngine() {
    // The engine's frames are textures of its own OpenGL context, which must share with the
    // contexts the windows draw with: the application creates the shared context at start
    // only when asked before it exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The dental chart's three-dimensional mouth draws with WebGL. On a computer without a
    // graphics card the only OpenGL is the system's software renderer, which the engine's
    // list of unreliable drivers turns away, leaving the page without WebGL; the views show
    // only the application's own pages and the clinic's account site, so that list is set
    // aside. An environment that already decides about the GPU (tests run without one) is
    // left as it is.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("-gpu")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--ignore-gpu-blocklist";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

void prepareForWebViews(QWidget* root) {
    // Only where windows are composed with OpenGL: the context shared with the engine (asked
    // for by prepareForWebEngine) exists and works, and the platform shows windows (the
    // headless "offscreen" one composes nothing, and a window given the pipeline there fails
    // on its first frame). Elsewhere the engine's views draw without the pipeline, and there
    // is nothing to prepare.
    const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (!shared || !shared->isValid() ||
        QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    auto* anchor = new QOpenGLWidget(root);
    anchor->setObjectName(QStringLiteral("webSurfaceAnchor"));
    anchor->setFocusPolicy(Qt::NoFocus);
    anchor->hide();
}
