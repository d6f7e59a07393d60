// The three-dimensional mouth on the real web engine: the time from opening the page to the
// first frame drawn with a full mouth (32 teeth, restorations, braces on both jaws), and the
// frame rate while the camera turns on every frame of the display, in the mouth now and
// after treatment. The baseline, in the same run and on the same engine, is an empty page of
// the same scheme: its time to load and its rate of animation frames while it moves a label
// on every frame (what the display shows of a page that changes all the time).
// The aims: ready in under a second, and the baseline's frame rate while turning.
// Frames are counted in the page (requestAnimationFrame) and read through the bridge.
// Drawing needs OpenGL, which the headless platform lacks; run on an X display (software
// OpenGL is on the engine's block list, which this bench sets aside unless told otherwise):
//   DISPLAY=:N QT_QPA_PLATFORM=xcb bench_mouth [rounds]
#include "clinic/testing/mouth_sample.h"
#include "clinic/ui/dental/mouth_page.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/web/web_engine.h"

#include "../support/samples.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kWait = 30000;
constexpr int kTurnMs = 3000;

// Turns the camera on every animation frame for `ms` and counts the frames the page drew
// (the mouth) or the animation frames it was given (the baseline).
const char* kTurning = R"(<script>
window.turning = null;
window.turn = function (ms) {
  const m = window.mouth;
  const first = m ? m.state().frames : 0;
  // The baseline moves a label on every frame, so that each of its frames is new too.
  const dot = m ? null : document.body.appendChild(document.createElement('div'));
  if (dot) dot.textContent = '11';
  let ticks = 0;
  const start = performance.now();
  const step = function () {
    ticks++;
    if (m) m.turn(0.01, 0);
    else dot.style.transform = 'translate(' + (ticks % 400) + 'px, 0)';
    if (performance.now() - start < ms) requestAnimationFrame(step);
    else window.turning = {frames: m ? m.state().frames - first : ticks,
                           ms: performance.now() - start};
  };
  requestAnimationFrame(step);
};
window.turned = () => window.turning;
</script>)";

// The window the views open in, kept for the whole run as the application keeps its own
// (its OpenGL surface is made once, when it is first shown).
QWidget& window() {
    static QWidget* w = [] {
        auto* host = new QWidget;
        host->resize(900, 440);
        prepareForWebViews(host);
        host->show();
        if (!QTest::qWaitForWindowExposed(host)) qFatal("the window did not show");
        return host;
    }();
    return *w;
}

// A new view in that window, opening `path`; gone with the Page, as a closed chart's view.
struct Page {
    std::unique_ptr<QWidget> host;
    WebView* view = nullptr;
    bool loaded = false;

    explicit Page(const QString& path) : host(std::make_unique<QWidget>(&window())) {
        host->resize(900, 440);
        WebView::Events events;
        events.load = [this](WebView::Load l) { loaded = loaded || l == WebView::Load::succeeded; };
        view = webEngine().createView(host.get(), std::move(events));
        view->widget()->resize(900, 440);
        host->show();
        view->openLocal(path);
    }
    std::optional<QJsonValue> ask(const QString& path, const QJsonArray& args = {}) {
        std::optional<QJsonValue> out;
        view->callPage(path, args, [&out](const PageReply& r) { out = r.value; });
        if (!QTest::qWaitFor([&out] { return out.has_value(); }, kWait)) return std::nullopt;
        return out;
    }
};

// Milliseconds from opening to the page loaded and, for the mouth, the model drawn.
double ready(const QString& path, bool mouth) {
    QElapsedTimer t;
    t.start();
    Page page(path);
    if (mouth) {
        page.view->callPage(QStringLiteral("mouth.update"), {mouth_sample::full()});
        if (!QTest::qWaitFor(
                [&] {
                    const auto s = page.ask(QStringLiteral("mouth.state"));
                    return s && s->toObject().value("teeth").toArray().size() == 32 &&
                           s->toObject().value("frames").toInt() > 1;
                },
                kWait))
            qFatal("the mouth page did not draw");
    } else if (!QTest::qWaitFor([&] { return page.loaded; }, kWait)) {
        qFatal("the empty page did not load");
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// Frames per second while turning.
double turning(const QString& path, bool mouth, bool after) {
    Page page(path);
    if (mouth) {
        page.view->callPage(QStringLiteral("mouth.update"), {mouth_sample::full()});
        if (after) page.view->callPage(QStringLiteral("mouth.setAfter"), {true});
    }
    page.view->callPage(QStringLiteral("turn"), {kTurnMs});
    std::optional<QJsonObject> done;
    const bool counted = QTest::qWaitFor(
        [&] {
            const auto r = page.ask(QStringLiteral("turned"));
            if (r && r->isObject()) done = r->toObject();
            return done.has_value();
        },
        kWait + kTurnMs);
    if (!counted || !done) qFatal("no frames counted");
    return done->value("frames").toDouble() * 1000 / done->value("ms").toDouble();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-gpu-blocklist");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    (void)window();

    QByteArray mouth = mouthPage();
    mouth.replace("</body>", QByteArray(kTurning) + "</body>");
    webEngine().addLocalPage(QStringLiteral("bench/mouth.html"), mouth, "text/html");
    webEngine().addLocalPage(
        QStringLiteral("bench/empty.html"),
        QByteArray("<!doctype html><html><head><meta charset='utf-8'></head><body>") + kTurning +
            "</body></html>",
        "text/html");
    {
        Page probe(QStringLiteral("bench/mouth.html"));
        const auto s = probe.ask(QStringLiteral("mouth.state"));
        const bool gl = s && s->toObject().value("webgl").toBool();
        std::printf("OpenGL in the page: %s (platform %s)\n", gl ? "yes" : "no",
                    qPrintable(QGuiApplication::platformName()));
        // Inside the page: from the start of navigation to the mouth script starting (the
        // document and the 3D library parsed), to the mouth built, to its first frame.
        QTest::qWait(1500);
        const QJsonObject t =
            probe.ask(QStringLiteral("mouth.state"))->toObject().value("timing").toObject();
        std::printf("in the page: mouth script at %.0f ms, built at %.0f ms, first frame at "
                    "%.0f ms after navigation start\n",
                    t.value("start").toDouble(), t.value("mounted").toDouble(),
                    t.value("firstFrame").toDouble());
    }
    bench::Samples emptyReady, mouthReady, emptyRate, nowRate, afterRate;
    for (int r = 0; r < rounds; ++r) {
        emptyReady.add(ready(QStringLiteral("bench/empty.html"), false));
        mouthReady.add(ready(QStringLiteral("bench/mouth.html"), true));
        emptyRate.add(turning(QStringLiteral("bench/empty.html"), false, false));
        nowRate.add(turning(QStringLiteral("bench/mouth.html"), true, false));
        afterRate.add(turning(QStringLiteral("bench/mouth.html"), true, true));
    }
    const auto line = [](const char* what, const bench::Samples& s, const char* unit) {
        std::printf("%-44s median %7.1f %s  (min %.1f, max %.1f)\n", what, s.median(), unit,
                    s.min(), s.max());
    };
    std::printf("\n%d rounds, 900 x 440 view\n", rounds);
    line("ready: empty page (baseline)", emptyReady, "ms");
    line("ready: full mouth drawn", mouthReady, "ms");
    line("frame rate: empty page (baseline)", emptyRate, "fps");
    line("frame rate: full mouth turning, now", nowRate, "fps");
    line("frame rate: full mouth turning, after", afterRate, "fps");
    std::printf("full mouth over the baseline: ready +%.0f ms (aim < 1000 ms in all), "
                "frame rate %.0f%% and %.0f%% of the display's\n",
                mouthReady.median() - emptyReady.median(),
                100 * nowRate.median() / emptyRate.median(),
                100 * afterRate.median() / emptyRate.median());
    return 0;
}
