// The three-dimensional mouth on the real web engine, headless: the page draws what the
// chart model says (teeth, missing teeth, implants, marks, faces, planned work, appliances,
// the selection, each view), the buttons switch now/after and the jaws in the widget and in
// the page, a click on a tooth reaches the chart's pick, and a view without a pick (a member
// who may not edit) changes nothing. Headless there is no OpenGL: the page builds its scene
// and answers for it all the same; ui/mouth3d_display draws it on an X server.
#include "clinic/testing/mouth_sample.h"
#include "clinic/ui/dental/mouth3d.h"
#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/web/web_engine.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

namespace {

constexpr int kWait = 20000;

QJsonArray numbers(std::initializer_list<int> list) {
    QJsonArray out;
    for (int n : list)
        out.append(n);
    return out;
}

QJsonArray sorted(QJsonArray a) {
    QList<int> v;
    for (const auto& x : a)
        v << x.toInt();
    std::sort(v.begin(), v.end());
    QJsonArray out;
    for (int n : v)
        out.append(n);
    return out;
}

QJsonArray permanentTeeth(std::initializer_list<int> without = {}) {
    QJsonArray out;
    for (int q = 1; q <= 4; ++q)
        for (int p = 1; p <= 8; ++p)
            if (std::find(without.begin(), without.end(), q * 10 + p) == without.end())
                out.append(q * 10 + p);
    return out;
}

// A Mouth3D in a shown window, as the chart hosts it.
struct Host {
    QWidget window;
    Mouth3D* mouth;
    QList<int> picks;

    explicit Host(bool canPick = true) {
        window.resize(860, 480);
        auto* col = new QVBoxLayout(&window);
        mouth = new Mouth3D(&window);
        col->addWidget(mouth);
        if (canPick) mouth->setPick([this](int tooth) { picks << tooth; });
        prepareForWebViews(&window);
        window.show();
    }
    [[nodiscard]] DeskWebView* view() const { return mouth->findChild<DeskWebView*>(); }
    [[nodiscard]] QAbstractButton* button(const char* key) const {
        return mouth->findChild<QAbstractButton*>(QStringLiteral("mouth-") + key);
    }
    // What the page answers to `path`.
    std::optional<QJsonValue> ask(const QString& path, const QJsonArray& args = {}) {
        std::optional<QJsonValue> out;
        view()->callPage(path, args, [&out](const PageReply& r) {
            out = r.status == PageReply::Status::ok ? r.value : QJsonValue(QStringLiteral("!"));
        });
        if (!QTest::qWaitFor([&out] { return out.has_value(); }, kWait)) return std::nullopt;
        return out;
    }
    [[nodiscard]] QJsonObject state() { return ask(QStringLiteral("mouth.state"))->toObject(); }
    // Waits until the page shows `key` equal to `value`.
    bool waitFor(const QString& key, const QJsonValue& value) {
        return QTest::qWaitFor([&] { return state().value(key) == value; }, kWait);
    }
    // A real click of the mouse where the page says the tooth is on screen.
    bool clickTooth(int tooth) {
        const QJsonObject at = ask(QStringLiteral("mouth.screenOf"), {tooth})->toObject();
        if (at.isEmpty()) return false;
        QWidget* input = view()->focusProxy();
        const QPoint p(at.value("x").toInt(), at.value("y").toInt());
        QTest::mouseMove(input, p);
        QTest::mousePress(input, Qt::LeftButton, {}, p);
        QTest::mouseRelease(input, Qt::LeftButton, {}, p);
        return true;
    }
};

} // namespace

class TestMouth3D final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Warnings fail the test (a script error of the page among them: a call into the page
    // that throws is reported as one), except the headless platform's and the engine's own.
    void init() {
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("^(?!This plugin does not support|QStandardPaths: |"
                           "No suitable graphics backend found|crbug/1173575).")));
    }

    // Each model as the page draws it, now and after treatment. The page answers for the
    // teeth of both jaws it shows.
    void pageDrawsTheModel_data() {
        QTest::addColumn<QJsonObject>("model");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject rich = mouth_sample::rich();
        const QJsonObject noAppliance{{"brackets", 0}, {"aligner", false}, {"wire", false}};
        QTest::newRow("worked mouth, now")
            << rich << false
            << QJsonObject{
                   {"teeth", sorted(permanentTeeth({18, 28, 38, 46}))},
                   {"missing", numbers({18, 28, 38, 46})},
                   {"implants", numbers({36})},
                   {"planned", numbers({14, 46})},
                   {"selected", numbers({14})},
                   {"marks", QJsonObject{{"14", "#dc2626"}, {"33", "#ea580c"}, {"45", "#dc2626"}}},
                   {"bodies", QJsonObject{{"16", "#d97706"},
                                          {"21", "#ca8a04"},
                                          {"24", "#7c3aed"},
                                          {"36", "#1d5bff"},
                                          {"47", "#d97706"}}},
                   {"faces", QJsonObject{{"11", mouth_sample::faces({"B"}, "#2563eb")},
                                         {"15", mouth_sample::faces({"M", "O"}, "#2563eb")},
                                         {"26", mouth_sample::faces({"M", "O", "D"}, "#2563eb")},
                                         {"37", mouth_sample::faces({"O"}, "#0891b2")}}},
                   {"appliances",
                    QJsonObject{{"upper",
                                 QJsonObject{{"brackets", 14}, {"aligner", false}, {"wire", true}}},
                                {"lower", noAppliance}}},
               };
        // After treatment: the planned filling on 14 and the implant in 46's gap are there,
        // the caries of 14 is treated, and the braces gave way to a retainer.
        QJsonObject afterFaces{{"11", mouth_sample::faces({"B"}, "#2563eb")},
                               {"14", mouth_sample::faces({"O", "D"}, "#2563eb")},
                               {"15", mouth_sample::faces({"M", "O"}, "#2563eb")},
                               {"26", mouth_sample::faces({"M", "O", "D"}, "#2563eb")},
                               {"37", mouth_sample::faces({"O"}, "#0891b2")}};
        QTest::newRow("worked mouth, after")
            << rich << true
            << QJsonObject{
                   {"teeth", sorted(permanentTeeth({18, 28, 38}))},
                   {"missing", numbers({18, 28, 38})},
                   {"implants", numbers({36, 46})},
                   {"planned", QJsonArray{}},
                   {"marks", QJsonObject{{"33", "#ea580c"}, {"45", "#dc2626"}}},
                   {"faces", afterFaces},
                   {"appliances",
                    QJsonObject{
                        {"upper", QJsonObject{{"brackets", 0}, {"aligner", false}, {"wire", true}}},
                        {"lower", noAppliance}}},
               };
        // A patient without dental items: every tooth, nothing on any, no appliance.
        const QJsonObject empty{{"view", "permanent"},
                                {"selected", QJsonArray{}},
                                {"teeth", QJsonObject{}},
                                {"ortho", mouth_sample::ortho({}, {}, {}, {})}};
        const QJsonObject bare{
            {"teeth", sorted(permanentTeeth())},
            {"missing", QJsonArray{}},
            {"implants", QJsonArray{}},
            {"marks", QJsonObject{}},
            {"faces", QJsonObject{}},
            {"appliances", QJsonObject{{"upper", noAppliance}, {"lower", noAppliance}}}};
        QTest::newRow("no items") << empty << false << bare;
        QTest::newRow("no items, after") << empty << true << bare;
        QTest::newRow("no ortho, no teeth keys")
            << QJsonObject{{"view", "permanent"}} << false << bare;
        // A selection names teeth of the view only; numbers may come as text.
        QTest::newRow("selection") << QJsonObject{{"view", "permanent"},
                                                  {"selected", QJsonArray{21, "36", 99, 55}},
                                                  {"teeth", QJsonObject{}}}
                                   << false << QJsonObject{{"selected", numbers({21, 36})}};
        QJsonObject primaryTeeth;
        for (int n :
             {51, 52, 53, 54, 55, 61, 62, 63, 64, 65, 71, 72, 73, 74, 75, 81, 82, 83, 84, 85})
            primaryTeeth.insert(QString::number(n), QJsonObject{});
        QTest::newRow("primary view")
            << QJsonObject{{"view", "primary"},
                           {"teeth", QJsonObject{{"75", QJsonObject{{"g", true}}}}},
                           {"ortho", mouth_sample::ortho({}, "aligner", {}, {})}}
            << false
            << QJsonObject{
                   {"missing", numbers({75})},
                   {"appliances", QJsonObject{{"upper", noAppliance},
                                              {"lower", QJsonObject{{"brackets", 0},
                                                                    {"aligner", true},
                                                                    {"wire", false}}}}},
               };
        // A child of eight: permanent incisors and first molars, primary canines and molars,
        // except where the chart holds the other tooth of a place.
        QTest::newRow("mixed view")
            << QJsonObject{{"view", "mixed"},
                           {"teeth", QJsonObject{{"14", QJsonObject{{"d", "#dc2626"}}},
                                                 {"72", QJsonObject{}}}}}
            << false
            << QJsonObject{{"teeth", numbers({11, 12, 14, 16, 21, 22, 26, 31, 36, 41, 42, 46,
                                              53, 55, 63, 64, 65, 72, 73, 74, 75, 83, 84, 85})},
                           {"marks", QJsonObject{{"14", "#dc2626"}}}};
    }
    void pageDrawsTheModel() {
        QFETCH(QJsonObject, model);
        QFETCH(bool, after);
        QFETCH(QJsonObject, expected);
        Host host;
        QVERIFY(host.view());
        host.mouth->setModel(model);
        if (after) host.button("after")->click();
        QVERIFY(host.waitFor(QStringLiteral("after"), after));
        QJsonObject state = host.state();
        state.insert(QStringLiteral("teeth"), sorted(state.value("teeth").toArray()));
        state.insert(QStringLiteral("missing"), sorted(state.value("missing").toArray()));
        state.insert(QStringLiteral("implants"), sorted(state.value("implants").toArray()));
        state.insert(QStringLiteral("planned"), sorted(state.value("planned").toArray()));
        state.insert(QStringLiteral("selected"), sorted(state.value("selected").toArray()));
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(state.value(it.key()) == it.value(),
                     qPrintable(it.key() + QStringLiteral(": ") +
                                QJsonDocument(QJsonObject{{"got", state.value(it.key())}})
                                    .toJson(QJsonDocument::Compact)));
    }

    // The buttons: one active choice per group, the page following; the mouth of one jaw
    // shows only that jaw's teeth. A new view starts at now and both jaws.
    void buttonsSwitchTheDrawing() {
        Host host;
        host.mouth->setModel(mouth_sample::rich());
        QVERIFY(host.waitFor(QStringLiteral("selected"), numbers({14})));
        const auto checked = [&host] {
            QStringList on;
            for (const char* key : {"now", "after", "both", "upper", "lower"})
                if (host.button(key)->isChecked()) on << QString::fromLatin1(key);
            return on;
        };
        QCOMPARE(checked(), (QStringList{"now", "both"}));
        host.button("upper")->click();
        QCOMPARE(checked(), (QStringList{"now", "upper"}));
        QVERIFY(host.waitFor(QStringLiteral("jaw"), QStringLiteral("upper")));
        QCOMPARE(sorted(host.state().value("teeth").toArray()),
                 numbers({11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27}));
        host.button("after")->click();
        QCOMPARE(checked(), (QStringList{"after", "upper"}));
        QVERIFY(host.waitFor(QStringLiteral("after"), true));
        host.button("lower")->click();
        QVERIFY(host.waitFor(QStringLiteral("jaw"), QStringLiteral("lower")));
        QCOMPARE(sorted(host.state().value("implants").toArray()), numbers({36, 46}));
        // A click on the active button keeps it active.
        host.button("lower")->click();
        host.button("now")->click();
        QCOMPARE(checked(), (QStringList{"now", "lower"}));
        QVERIFY(host.waitFor(QStringLiteral("after"), false));
        // A new model keeps the page's choices.
        host.mouth->setModel(mouth_sample::full());
        QVERIFY(host.waitFor(QStringLiteral("selected"), numbers({36})));
        QCOMPARE(host.state().value("jaw").toString(), QStringLiteral("lower"));
    }

    // A click on a tooth hands its number to the chart's pick, once; a drag turns the mouth
    // and picks nothing. The page's own "pick" messages are read as integers; one without a
    // tooth is ignored.
    void clickPicksTheTooth() {
        Host host;
        host.mouth->setModel(mouth_sample::rich());
        QVERIFY(host.waitFor(QStringLiteral("selected"), numbers({14})));
        QVERIFY(host.clickTooth(21));
        QTRY_COMPARE_WITH_TIMEOUT(host.picks, QList<int>{21}, kWait);
        // The gap of a missing tooth is picked too (to plan an implant there), seen from
        // above the lower jaw (from the front the premolars stand before it).
        host.button("lower")->click();
        QVERIFY(host.waitFor(QStringLiteral("jaw"), QStringLiteral("lower")));
        QVERIFY(host.waitFor(QStringLiteral("still"), true)); // the camera eased into place
        QVERIFY(host.clickTooth(46));
        QTRY_COMPARE_WITH_TIMEOUT(host.picks, (QList<int>{21, 46}), kWait);
        host.button("both")->click();
        QVERIFY(host.waitFor(QStringLiteral("jaw"), QStringLiteral("both")));
        QWidget* input = host.view()->focusProxy();
        const QJsonObject at = host.ask(QStringLiteral("mouth.screenOf"), {11})->toObject();
        const QPoint from(at.value("x").toInt(), at.value("y").toInt());
        QTest::mousePress(input, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(input, from + QPoint(step * 12, 0));
        QTest::mouseRelease(input, Qt::LeftButton, {}, from + QPoint(72, 0));
        for (const char* message : {"quorvel.send('pick')", "quorvel.send('pick', '12')",
                                    "quorvel.send('pick', 36.4, 'more')"})
            host.view()->page()->runJavaScript(QString::fromLatin1(message));
        QTRY_COMPARE_WITH_TIMEOUT(host.picks, (QList<int>{21, 46, 12, 36}), kWait);
        // The model the chart sends back marks the pick.
        QJsonObject model = mouth_sample::rich();
        model.insert(QStringLiteral("selected"), numbers({14, 21}));
        host.mouth->setModel(model);
        QVERIFY(host.waitFor(QStringLiteral("selected"), numbers({14, 21})));
    }

    // Without a pick (a member who may not edit the chart), clicks and the page's messages
    // change nothing, while the buttons still switch the drawing.
    void readOnlyViewPicksNothing_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("never given") << false;
        QTest::newRow("taken away") << true;
    }
    void readOnlyViewPicksNothing() {
        QFETCH(bool, dropped);
        Host host(dropped);
        if (dropped) host.mouth->setPick({});
        host.mouth->setModel(mouth_sample::rich());
        QVERIFY(host.waitFor(QStringLiteral("selected"), numbers({14})));
        const QJsonObject before = host.state();
        QVERIFY(host.clickTooth(21));
        host.view()->page()->runJavaScript(QStringLiteral("quorvel.send('pick', 11)"));
        // Once the page has answered a later call, the click and the message are handled.
        QVERIFY(host.ask(QStringLiteral("mouth.state")));
        QTest::qWait(200);
        QVERIFY(host.picks.isEmpty());
        QJsonObject after = host.state();
        after.insert(QStringLiteral("frames"), before.value("frames"));
        QCOMPARE(after, before);
        host.button("after")->click();
        QVERIFY(host.waitFor(QStringLiteral("after"), true));
    }

    // On a real display the page draws with OpenGL: the crown of a tooth shows at the place
    // the page gives for it, in enamel, and in its body colour once the model says so.
    void drawsOnScreen() {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QSKIP("no OpenGL on the headless platform");
        Host host;
        host.mouth->setModel(QJsonObject{{"view", "permanent"}, {"teeth", QJsonObject{}}});
        QVERIFY(host.waitFor(QStringLiteral("webgl"), true));
        const auto colourAt = [&host](int tooth) {
            const QJsonObject at = host.ask(QStringLiteral("mouth.screenOf"), {tooth})->toObject();
            const QPoint p = host.view()->mapTo(
                &host.window, QPoint(at.value("x").toInt(), at.value("y").toInt()));
            return host.window.screen()->grabWindow(host.window.winId()).toImage().pixelColor(p);
        };
        const auto enamel = [](const QColor& c) {
            return c.red() > 150 && qAbs(c.red() - c.green()) < 40 && qAbs(c.red() - c.blue()) < 60;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(enamel(colourAt(21)), qPrintable(colourAt(21).name()), kWait);
        host.mouth->setModel(QJsonObject{
            {"view", "permanent"}, {"teeth", QJsonObject{{"21", QJsonObject{{"b", "#d97706"}}}}}});
        const auto amber = [](const QColor& c) {
            return c.red() > c.green() + 30 && c.green() > c.blue() + 30;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(amber(colourAt(21)), qPrintable(colourAt(21).name()), kWait);
    }
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestMouth3D test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mouth3d.moc"
