// The periodontal chart page on the real web engine, headless: a chart typed with the keys
// along the clinical path reports the summary a clinician computes by hand, is written after
// its quiet period and shows again when the chart is reopened; the notes and the figures
// are both written when typed together, whatever waits is written when the page closes, and
// printing sets the escaped header before the print runs.
#include "clinic/core/perio/perio_work.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/perio/perio_screen.h"
#include "desk/engine/web/desk_web_view.h"
#include "desk/engine/web/local_scheme.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/web/web_engine.h"
#include "ui_support.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QWebEngineScript>

namespace {

constexpr int kWait = 20000;

struct Chart {
    ui::TestDesk desk;
    std::unique_ptr<Clinic> clinic;
    QString patient;
    QString id;

    Chart() {
        desk.signIn(desk.owner);
        DeskProbe::account(*desk, QJsonObject{{"modules", QJsonArray{"dental"}}});
        clinic = std::make_unique<Clinic>(*desk);
        patient = clinic->savePatient(
            {{"name", QStringLiteral("سلمى <b>& \"الحلبي\"")}, {"phone", "0933"}});
        id = PerioWork::newPerio(*clinic, patient);
    }
    [[nodiscard]] Row row() const { return *clinic->db().find("cl_perio_charts", id); }
    [[nodiscard]] QJsonObject stored() const { return PerioWork::json(row().value("summary")); }
};

std::unique_ptr<PerioScreen> openScreen(Clinic& clinic, const QString& id) {
    auto screen = std::make_unique<PerioScreen>(clinic, id);
    screen->resize(1300, 860);
    screen->show();
    return screen;
}

bool waitReady(PerioScreen& screen) {
    return QTest::qWaitFor([&screen] { return screen.pageReady(); }, kWait);
}

QWidget* keysOf(PerioScreen& screen) {
    QWidget* view = screen.view()->widget();
    return view->focusProxy() ? view->focusProxy() : view;
}

// Presses the keys of `keys`: letters, digits and the signs as typed, and named keys.
void press(QWidget* target, const QList<QVariant>& keys) {
    for (const QVariant& k : keys) {
        if (k.typeId() == QMetaType::Int)
            QTest::keyClick(target, Qt::Key(k.toInt()));
        else
            for (const QChar c : k.toString())
                QTest::keyClick(target, c.toLatin1());
    }
}

QString evaluate(PerioScreen& screen, const QString& script) {
    auto* view = qobject_cast<DeskWebView*>(screen.view()->widget());
    if (!view) return QStringLiteral("no engine view");
    std::optional<QString> result;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                [&result](const QVariant& v) { result = v.toString(); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kWait))
        return QStringLiteral("no answer");
    return *result;
}

// The texts of the cells of one row of the page for a tooth, left to right as drawn.
QString cells(PerioScreen& screen, const char* row, const char* field, int tooth) {
    return evaluate(screen,
                    QStringLiteral("Array.from(document.querySelectorAll('.cell.%1[data-row="
                                   "\"%2\"][data-tooth=\"%3\"]')).map(c => c.textContent)"
                                   ".join(',')")
                        .arg(QLatin1String(field), QLatin1String(row))
                        .arg(tooth));
}

QString card(PerioScreen& screen, const QString& key, const char* part) {
    auto* c = screen.findChild<QWidget*>(QStringLiteral("perioCard_") + key);
    auto* l = c ? c->findChild<QLabel*>(QLatin1String(part)) : nullptr;
    return l ? l->text() : QStringLiteral("no card");
}

// The worked example. Tooth 18 is marked missing (x), so the cursor starts on 17's distal
// buccal site; the depths 3 2 4 go to 17 (distal, central, mesial) and 5 6 3 to 16, with
// bleeding after 3, 4 and 6 and plaque after 5 and 6. Up then Left reach 16's mesial
// gingival margin, typed as recession of 2 mm.
//   six sites with a depth: 3+2+4+5+6+3 = 23 mm, mean 3.83 → 3.8
//   attachment: depth minus margin, 16 mesial 3-(-2) = 5, so 23+2 = 25 mm, mean 4.17 → 4.2
//   bleeding on 3 of 6 examined sites = 50 %, plaque on 2 of 6 = 33 %
//   4-5 mm: 17 mesial (4) and 16 distal (5) = 2; 6 mm or more: 16 central = 1
const QList<QVariant> kTyped{
    "x", "3b", "2", "4b", "5p", "6bp", "3", int(Qt::Key_Up), int(Qt::Key_Left), "-2"};
const QJsonObject kExpected{{"pd", 3.8}, {"cal", 4.2}, {"bop", 50},  {"plaque", 33},
                            {"pd4", 2},  {"pd6", 1},   {"sites", 6}, {"teeth", 31}};

} // namespace

class TestPerio final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(
            "^(?!This plugin does not support|QStandardPaths: |No suitable graphics backend "
            "found|crbug/1173575).")));
    }

    void typedChartGivesTheHandSummaryAndReopens() {
        Chart c;
        {
            auto screen = openScreen(*c.clinic, c.id);
            QVERIFY(waitReady(*screen));
            QCOMPARE(card(*screen, "pd", "value"), QStringLiteral("—"));
            QCOMPARE(card(*screen, "pd6", "value"), QStringLiteral("0"));
            press(keysOf(*screen), kTyped);
            QTRY_COMPARE_WITH_TIMEOUT(screen->summary(), kExpected, kWait);
            QCOMPARE(card(*screen, "pd", "value"), QStringLiteral("3.8 ملم"));
            QCOMPARE(card(*screen, "cal", "value"), QStringLiteral("4.2 ملم"));
            QCOMPARE(card(*screen, "bop", "value"), QStringLiteral("50%"));
            QCOMPARE(card(*screen, "plaque", "value"), QStringLiteral("33%"));
            QCOMPARE(card(*screen, "pd4", "value"), QStringLiteral("2"));
            QCOMPARE(card(*screen, "pd6", "value"), QStringLiteral("1"));
            QTRY_COMPARE_WITH_TIMEOUT(c.stored(), kExpected, kWait);
        }
        const QJsonObject teeth = PerioWork::json(c.row().value("teeth"));
        QCOMPARE(teeth.value("18").toObject().value("x").toInt(), 1);
        QCOMPARE(teeth.value("17").toObject().value("pd").toArray(),
                 (QJsonArray{3, 2, 4, QJsonValue(), QJsonValue(), QJsonValue()}));

        auto again = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*again));
        QCOMPARE(card(*again, "pd", "value"), QStringLiteral("3.8 ملم"));
        QCOMPARE(cells(*again, "ub", "pd", 17), QStringLiteral("3,2,4"));
        QCOMPARE(cells(*again, "ub", "pd", 16), QStringLiteral("5,6,3"));
        QCOMPARE(cells(*again, "ub", "gm", 16), QStringLiteral(",,-2"));
        QCOMPARE(cells(*again, "ub", "pd", 18), QStringLiteral(",,"));
        QCOMPARE(evaluate(*again, "document.querySelector('.tcell.num[data-tooth=\"18\"]')"
                                  ".classList.contains('missing')"),
                 QStringLiteral("true"));
        QCOMPARE(evaluate(*again, "document.querySelectorAll('.cell.mark.b[data-row=\"ub\"]')"
                                  ".length"),
                 QStringLiteral("3"));
        QCOMPARE(evaluate(*again, "document.querySelector('.cell.pd[data-row=\"ub\"][data-tooth="
                                  "\"16\"][data-site=\"1\"]').className"),
                 QStringLiteral("cell pd deep"));
    }

    // The path: upper buccal from the patient's right to left, upper palatal back, then the
    // lower lingual from 48; missing teeth are skipped. Only 17 and 27 stand in the upper arch.
    void digitsFollowTheClinicalPath() {
        Chart c;
        QJsonObject teeth;
        for (const int t : {18, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 28})
            teeth.insert(QString::number(t), QJsonObject{{"x", 1}});
        c.clinic->db().update("cl_perio_charts", c.id,
                              {{"teeth", QJsonDocument(teeth).toJson(QJsonDocument::Compact)}});
        auto screen = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*screen));
        press(keysOf(*screen), {"123456", "789", "123", "4"});
        QTRY_COMPARE_WITH_TIMEOUT(screen->summary().value("sites").toInt(), 13, kWait);
        screen.reset();
        const QJsonObject stored = PerioWork::json(c.row().value("teeth"));
        QCOMPARE(stored.value("17").toObject().value("pd").toArray(),
                 (QJsonArray{1, 2, 3, 3, 2, 1}));
        QCOMPARE(stored.value("27").toObject().value("pd").toArray(),
                 (QJsonArray{6, 5, 4, 7, 8, 9}));
        QCOMPARE(stored.value("48").toObject().value("pd").toArray().at(3).toInt(), 4);
        QCOMPARE(stored.value("16").toObject().value("x").toInt(), 1);
    }

    // b records bleeding (a second b keeps it), Shift+B takes it away; p and Shift+P alike.
    void marksAreRecordedNotSwitched() {
        Chart c;
        auto screen = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*screen));
        press(keysOf(*screen), {"3bbpp"});
        QTRY_COMPARE_WITH_TIMEOUT(screen->summary().value("plaque").toInt(), 100, kWait);
        QCOMPARE(screen->summary().value("bop").toInt(), 100);
        press(keysOf(*screen), {"B"});
        QTRY_COMPARE_WITH_TIMEOUT(screen->summary().value("bop").toInt(), 0, kWait);
        press(keysOf(*screen), {"P"});
        QTRY_COMPARE_WITH_TIMEOUT(screen->summary().value("plaque").toInt(), 0, kWait);
    }

    // A previous exam's figures stand under the current ones.
    void previousExamUnderTheCards() {
        Chart c;
        c.clinic->db().update("cl_perio_charts", c.id,
                              {{"examined_on", "2024-05-01"},
                               {"summary", R"({"bop": 35, "pd": 3.1})"},
                               {"teeth", R"({"36": {"x": 1}})"}});
        const QString next = PerioWork::newPerio(*c.clinic, c.patient);
        auto screen = openScreen(*c.clinic, next);
        QVERIFY(waitReady(*screen));
        QCOMPARE(card(*screen, "bop", "before"), QStringLiteral("سابقاً 35%"));
        QCOMPARE(card(*screen, "pd", "before"), QStringLiteral("سابقاً 3.1 ملم"));
        QCOMPARE(card(*screen, "cal", "before"), QString());
        QCOMPARE(evaluate(*screen, "document.querySelector('.tcell.num[data-tooth=\"36\"]')"
                                   ".classList.contains('missing')"),
                 QStringLiteral("true"));
    }

    // Notes typed and a depth changed within half a second: both are written.
    void notesAndFiguresTogether() {
        Chart c;
        auto screen = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*screen));
        auto* notes = screen->findChild<kit::Field*>("perioNotes");
        QVERIFY(notes);
        ui::type(notes->textArea(), QStringLiteral("Stage III Grade B  "));
        press(keysOf(*screen), {"4"});
        QTRY_COMPARE_WITH_TIMEOUT(c.row().value("notes").toString(),
                                  QStringLiteral("Stage III Grade B"), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(c.stored().value("pd").toDouble(), 4.0, kWait);
    }

    // Closing the page writes what still waits for its quiet period.
    void pendingWritesWhenClosed() {
        Chart c;
        auto screen = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*screen));
        press(keysOf(*screen), {"7"});
        QTRY_COMPARE_WITH_TIMEOUT(screen->summary().value("pd6").toInt(), 1, kWait);
        screen->findChild<kit::Field*>("perioNotes")->setText(QStringLiteral("جيب عميق"));
        QVERIFY(c.row().value("summary").isNull());
        QVERIFY(c.row().value("notes").isNull());
        screen.reset();
        QCOMPARE(c.stored().value("pd6").toInt(), 1);
        QCOMPARE(c.row().value("notes").toString(), QStringLiteral("جيب عميق"));
    }

    // Printing puts the header, escaped, into the page before the print runs.
    void printSetsTheEscapedHeader() {
        Chart c;
        auto screen = openScreen(*c.clinic, c.id);
        QVERIFY(waitReady(*screen));
        int printed = 0;
        QString head;
        PerioScreen::printer() = [&](WebView&) {
            ++printed;
            head = evaluate(*screen, "document.getElementById('head').innerHTML");
        };
        screen->print();
        QTRY_COMPARE_WITH_TIMEOUT(printed, 1, kWait);
        PerioScreen::printer() = [](WebView& view) { view.printPage(); };
        QVERIFY2(head.contains(QStringLiteral("سلمى &lt;b&gt;&amp; \"الحلبي\"")), qPrintable(head));
        QVERIFY(!head.contains(QStringLiteral("<b>")));
        QVERIFY(head.startsWith(QStringLiteral("<h1>مخطط اللثة — عيادة الشفاء</h1>")));
    }
};

int main(int argc, char** argv) {
    prepareForWebEngine();
    LocalScheme::registerScheme();
    QApplication app(argc, argv);
    TestPerio test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_perio.moc"
