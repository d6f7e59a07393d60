// The dental chart's three-dimensional mouth: a worked mouth now and after treatment, each
// jaw alone, and a child's mixed teeth. The 3D drawing needs OpenGL, which the headless
// platform lacks (the view then shows its note); run the command on an X display for these:
//   QT_QPA_PLATFORM=xcb DISPLAY=:N QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist
//       quorvel-screenshots FOLDER mouth
#include "shots.h"

#include "clinic/testing/mouth_sample.h"
#include "clinic/ui/dental/mouth3d.h"
#include "desk/engine/web/desk_web_view.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QVBoxLayout>
#include <optional>

namespace shots {

namespace {

// What the page answers to `path`, waiting for it.
std::optional<QJsonValue> ask(WebView* view, const QString& path) {
    std::optional<QJsonValue> out;
    view->callPage(path, {}, [&out](const PageReply& r) {
        out = r.status == PageReply::Status::ok ? r.value : QJsonValue();
    });
    QElapsedTimer t;
    t.start();
    while (!out && t.elapsed() < 20000)
        settle(20);
    return out;
}

// The window as the screen shows it (a web view is composed by the window, not painted by
// a grab of its widget); the widget's own grab where there is no screen to read.
bool saveShown(QWidget* w, const QString& folder, const QString& name) {
    settle(1200);
    QImage shot;
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        shot = w->screen()->grabWindow(w->winId()).toImage().copy(QRect(QPoint(0, 0), w->size()));
    else
        shot = w->grab().toImage();
    const bool ok = shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    if (!ok) qWarning("could not save %s", qPrintable(name));
    return ok;
}

void press(QWidget* mouth, const char* key) {
    if (auto* b = mouth->findChild<QAbstractButton*>(QStringLiteral("mouth-") + key)) b->click();
}

} // namespace

bool renderMouth(const QString& folder) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(900, 480);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(20, 20, 20, 20);
    auto* mouth = new Mouth3D(&window);
    col->addWidget(mouth);
    mouth->setModel(mouth_sample::rich());
    mouth->setPick([](int) {});
    prepareForWebViews(&window);
    window.show();
    auto* view = mouth->findChild<DeskWebView*>();
    const auto state = view ? ask(view, QStringLiteral("mouth.state")) : std::nullopt;
    if (!state || !state->isObject()) {
        qWarning("the mouth page did not answer");
        return false;
    }
    if (qEnvironmentVariableIsSet("QUORVEL_SHOTS_DEBUG"))
        qInfo("%s", QJsonDocument(state->toObject()).toJson(QJsonDocument::Compact).constData());
    bool ok = saveShown(&window, folder, QStringLiteral("mouth-now"));
    press(mouth, "after");
    ok = saveShown(&window, folder, QStringLiteral("mouth-after")) && ok;
    press(mouth, "now");
    press(mouth, "upper");
    ok = saveShown(&window, folder, QStringLiteral("mouth-upper")) && ok;
    press(mouth, "lower");
    ok = saveShown(&window, folder, QStringLiteral("mouth-lower")) && ok;
    press(mouth, "both");
    QJsonObject child = mouth_sample::rich();
    child.insert(QStringLiteral("view"), QStringLiteral("mixed"));
    child.insert(QStringLiteral("teeth"),
                 QJsonObject{{"55", QJsonObject{{"d", "#dc2626"}}},
                             {"64", QJsonObject{{"s", mouth_sample::faces({"O"}, "#2563eb")}}},
                             {"84", QJsonObject{{"b", "#9333ea"}}},
                             {"75", QJsonObject{{"g", true}}}});
    child.insert(QStringLiteral("ortho"), QJsonObject());
    child.insert(QStringLiteral("selected"), QJsonArray{});
    mouth->setModel(child);
    ok = saveShown(&window, folder, QStringLiteral("mouth-mixed")) && ok;
    mouth->setModel(mouth_sample::full());
    ok = saveShown(&window, folder, QStringLiteral("mouth-full")) && ok;
    return ok;
}

} // namespace shots
