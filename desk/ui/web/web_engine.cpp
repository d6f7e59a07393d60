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
