// The mouth page's text.
#include "clinic/ui/dental/mouth_page.h"

#include "desk/ui/web/web_engine.h"

#include <QFile>

namespace {

// Assembles the mouth page as a single document, with the styles and both scripts written inline,
// and registers it with the web engine under a local path. The scripts are read from the
// application's resources, and a missing one ends the program through qFatal. Asking for the path
// builds the page on the first call; later calls reuse both.
QByteArray asset(const QString& name) {
    QFile file(QStringLiteral(":/clinic/mouth/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing resource %s", qPrintable(name));
    return file.readAll();
}

QByteArray build() {
    // The labels are the page's only texts; the side labels follow the patient, not the
    // viewer: the patient's right is on the viewer's left.
    QByteArray page = R"(<!doctype html>
<html dir="ltr"><head><meta charset="utf-8">
<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: transparent;
  font-family: system-ui, sans-serif; user-select: none; -webkit-user-select: none; }
body { background: radial-gradient(circle at 50% 38%, #ffffff 0%, #dfe8e7 100%); }
#stage { position: fixed; inset: 0; }
.d3-side { position: absolute; left: 0; top: 0; will-change: transform; font-size: 11px; color: #6b6a66;
  pointer-events: none; white-space: nowrap; background: rgba(255, 255, 255, 0.7);
  padding: 1px 6px; border-radius: 8px; }
.d3-tag { position: absolute; left: 0; top: 0; will-change: transform; font: bold 12px monospace;
  color: #ffffff; background: #0f172a; border-radius: 4px; padding: 2px 5px; pointer-events: none; }
.d3-tag[hidden] { display: none; }
.d3-note { position: absolute; inset: 0; display: flex; align-items: center;
  justify-content: center; color: #6b6a66; font-size: 13px; direction: rtl; }
</style></head>
<body><div id="stage"></div>
<script>)";
    page += asset(QStringLiteral("three.min.js"));
    page += "</script>\n<script>";
    page += asset(QStringLiteral("dental3d.js"));
    // Script elements run in document order, so the code above has run before mount is called, and
    // the stage element already exists. The result is kept as window.mouth because Mouth3D calls
    // the page by names such as "mouth.update"; a pick goes back under the name "pick", which its
    // handler listens for.
    page += R"(</script>
<script>
window.mouth = QuorvelDental3D.mount(document.getElementById('stage'), {
  onPick: function (f) { quorvel.send('pick', f); },
  labels: {right: 'يمين المريض', left: 'يسار المريض',
           unavailable: 'العرض ثلاثي الأبعاد غير متاح على هذا الجهاز؛ المخطط المسطّح (2D) يعرض كل شيء.'}
});
</script>
</body></html>
)";
    return page;
}

} // namespace

const QByteArray& mouthPage() {
    static const QByteArray page = build();
    return page;
}

QString mouthPagePath() {
    // The initializer runs once, so all views share one registration. If it throws, the static
    // stays unset and the next call tries again.
    static const QString path = [] {
        const QString p = QStringLiteral("mouth/index.html");
        webEngine().addLocalPage(p, mouthPage(), "text/html");
        return p;
    }();
    return path;
}
