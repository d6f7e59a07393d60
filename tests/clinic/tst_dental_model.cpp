// The dental chart model as tables of item rows and the looks, places and appliances they
// give: numbering and views, faces, the tooth state rules, the look map, the plan's after
// look and the appliance of each jaw.
#include "clinic/core/dental/dental_model.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace dental;

namespace {

// "code/status[/faces]" items in entry order, on tooth 36 unless the code says otherwise.
Rows items(const QStringList& entries, int tooth = 36) {
    Rows out;
    int n = 0;
    for (const QString& entry : entries) {
        const QStringList p = entry.split(QLatin1Char('/'));
        // Ids and times are padded with zeros so that text order equals entry order: the third
        // entry gets i002 and 10:00:02. The counter goes straight into the seconds, so a list of
        // more than 60 entries would yield invalid times.
        Row r{
            {"id", QStringLiteral("i%1").arg(n, 3, 10, QLatin1Char('0'))},
            {"tooth", tooth},
            {"code", p.value(0)},
            {"status", p.value(1)},
            {"created_at", QStringLiteral("2026-01-01 10:00:%1").arg(n, 2, 10, QLatin1Char('0'))}};
        // "filling/done" leaves the surfaces key out altogether, while "filling/done/MO" sets it
        // to MO, so the tables cover rows without the key as well.
        if (p.size() > 2) r.insert("surfaces", p.value(2));
        out << r;
        ++n;
    }
    return out;
}

// QJsonObject keeps its keys sorted, so the expected strings below have to list them
// alphabetically (a, b, d, g, p, s) and without spaces; any other order fails the comparison even
// when the content is equal.
QString json(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class TestDentalModel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::failOnWarnings(); }

    void codeTable() {
        // Pins the size of the table and both ends of its order. Adding, removing or moving a code
        // means updating these lines and the sums below.
        QCOMPARE(dentalCodes().size(), 23);
        QCOMPARE(dentalCodes().first().code, QStringLiteral("caries"));
        QCOMPARE(dentalCodes().last().code, QStringLiteral("denture"));
        int findings = 0, faces = 0, whole = 0;
        for (const Code& c : dentalCodes()) {
            // Adding the flag as a number counts the codes that have it. The three sums make 16,
            // so at least 7 of the 23 codes carry none of these flags.
            findings += c.finding;
            faces += c.surfaceBased;
            whole += c.wholeMouth;
        }
        QCOMPARE(findings, 5);
        QCOMPARE(faces, 3); // caries, filling, sealant
        QCOMPARE(whole, 8);
        // Two codes may share one colour, so a colour cannot be turned back into a code.
        QCOMPARE(dentalColor("sealant"), dentalColor("aligner"));
        // An unknown code is not an error: it gets a grey and its own code as the label. The same
        // grey shows up as the dot of an impacted tooth in looks_data, so it does not prove that a
        // code is unknown.
        QCOMPARE(hexOf(dentalColor("no_such")), QStringLiteral("#64748b"));
        QCOMPARE(dentalLabel("no_such"), QStringLiteral("no_such"));
        QCOMPARE(dentalLabel("rct"), QStringLiteral("معالجة لبية"));
        QCOMPARE(hexOf(0xDC2626), QStringLiteral("#dc2626"));
        // Without padding to six digits this would come out as "#a", which is no valid colour.
        QCOMPARE(hexOf(0x00000A), QStringLiteral("#00000a"));
        QCOMPARE(restorationRank("implant"), 6);
        // The equal rank matters: on a tie the entry that came first keeps the tooth, which the
        // crown and bridge rows of looks_data rely on.
        QCOMPARE(restorationRank("bridge"), restorationRank("crown"));
        QCOMPARE(restorationRank("caries"), 0);
        QCOMPARE(orthoKind("ortho_ceramic"), QStringLiteral("ceramic"));
        QVERIFY(orthoKind("denture").isEmpty());
    }

    // The functions under test run here, while the table is being built; the test slot merely
    // compares two strings. A crash in viewRows or toothFaces would therefore occur before the
    // first row runs.
    void viewsAndFaces_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        // value(at) yields an empty list for an index that does not exist, so a missing row shows
        // up as a text mismatch instead of an out-of-range access.
        const auto row = [](const QString& view, int at) {
            QStringList t;
            for (const int n : viewRows(view).value(at))
                t << QString::number(n);
            return t.join(' ');
        };
        // Each row reads as it is drawn, from left to right: one quadrant counts down to the
        // midline, 18 to 11, and the next counts up from it, 21 to 28.
        QTest::newRow("permanent upper")
            << row("permanent", 0) << "18 17 16 15 14 13 12 11 21 22 23 24 25 26 27 28";
        QTest::newRow("permanent lower")
            << row("permanent", 1) << "48 47 46 45 44 43 42 41 31 32 33 34 35 36 37 38";
        QTest::newRow("primary upper") << row("primary", 0) << "55 54 53 52 51 61 62 63 64 65";
        QTest::newRow("primary lower") << row("primary", 1) << "85 84 83 82 81 71 72 73 74 75";
        QTest::newRow("mixed rows") << QString::number(viewRows("mixed").size()) << "4";
        QTest::newRow("mixed second") << row("mixed", 1) << "55 54 53 52 51 61 62 63 64 65";
        QTest::newRow("mixed last")
            << row("mixed", 3) << "48 47 46 45 44 43 42 41 31 32 33 34 35 36 37 38";
        // The letters go top, left, right, bottom. Upper teeth have B on top and lower teeth L; D
        // and M swap sides across the midline, so 16 gives BDML and 21 BMDL. O is not part of the
        // string. Primary teeth follow the permanent quadrant in the same position, 55 like 16 and
        // 75 like 36.
        QTest::newRow("faces 16") << toothFaces(16) << "BDML";
        QTest::newRow("faces 36") << toothFaces(36) << "LMDB";
        QTest::newRow("faces 21") << toothFaces(21) << "BMDL";
        QTest::newRow("faces 46") << toothFaces(46) << "LDMB";
        QTest::newRow("faces 55") << toothFaces(55) << "BDML";
        QTest::newRow("faces 75") << toothFaces(75) << "LMDB";
        // Faces come back in a fixed order whatever order they were picked in, and letters that
        // are no face, such as the x, are dropped.
        QTest::newRow("ordered faces") << orderedFaces("LBOxM") << "MOBL";
        // Both sides of each limit are checked: up to 5 is primary, 6 to 12 mixed, from 13
        // permanent. A patient without an age gets the permanent view.
        QTest::newRow("age 5") << viewForAge(5) << "primary";
        QTest::newRow("age 6") << viewForAge(6) << "mixed";
        QTest::newRow("age 12") << viewForAge(12) << "mixed";
        QTest::newRow("age 13") << viewForAge(13) << "permanent";
        QTest::newRow("no age") << viewForAge(std::nullopt) << "permanent";
    }
    void viewsAndFaces() {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        QCOMPARE(what, expected);
    }

    // Items of one tooth → its look map, as compact JSON.
    void looks_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("look");
        QTest::newRow("implant after missing")
            << QStringList{"missing/existing", "implant/done"} << R"({"b":"#1d5bff"})";
        // The g mark sits inside a, the look after the plan, and not at the top level: the tooth
        // is still there until the extraction is done.
        QTest::newRow("planned extraction marks nothing")
            << QStringList{"extraction/planned"} << R"({"a":{"g":true},"p":true})";
        QTest::newRow("done extraction: missing")
            << QStringList{"extraction/done"} << R"({"g":true})";
        // An extraction counts when done or planned. As existing it leaves an empty look, and the
        // tooth then has no entry in the model at all.
        QTest::newRow("existing extraction ignored")
            << QStringList{"extraction/existing"} << R"({})";
        QTest::newRow("crown then bridge: crown stays")
            << QStringList{"crown/done", "bridge/done"} << R"({"b":"#d97706"})";
        QTest::newRow("bridge then crown: bridge stays")
            << QStringList{"bridge/existing", "crown/done"} << R"({"b":"#b45309"})";
        // The bridge ties with the crown and changes nothing; the implant, entered last, then
        // takes the body colour from #d97706 to #1d5bff.
        QTest::newRow("a later implant replaces a crown")
            << QStringList{"crown/done", "bridge/done", "implant/done"} << R"({"b":"#1d5bff"})";
        QTest::newRow("filling on faces: no body")
            << QStringList{"filling/done/MO"} << R"({"s":{"M":"#2563eb","O":"#2563eb"}})";
        QTest::newRow("filling without faces: body")
            << QStringList{"filling/done"} << R"({"b":"#2563eb"})";
        QTest::newRow("crown over face colours keeps the body")
            << QStringList{"filling/done/O", "crown/done"}
            << R"({"b":"#d97706","s":{"O":"#2563eb"}})";
        // The filling repaints face O, but the caries dot stays in the present look. Only the look
        // after the plan drops it, as the row "after drops caries, keeps impacted" shows.
        QTest::newRow("caries then filling on O")
            << QStringList{"caries/existing/O", "filling/done/O"}
            << R"({"d":"#dc2626","s":{"O":"#2563eb"}})";
        QTest::newRow("only planned: p and a")
            << QStringList{"crown/planned"} << R"({"a":{"b":"#d97706"},"p":true})";
        // Now: caries came first, so its red holds the dot and face D. After: the caries is gone,
        // the dot falls to impacted with #64748b, and the planned filling turns D to #2563eb. The
        // two raw strings join into one.
        QTest::newRow("after drops caries, keeps impacted")
            << QStringList{"caries/existing/D", "impacted/existing", "filling/planned/D"}
            << R"({"a":{"d":"#64748b","s":{"D":"#2563eb"}},"d":"#dc2626","p":true,)"
               R"("s":{"D":"#dc2626"}})";
        QTest::newRow("first condition dot")
            << QStringList{"fracture/existing", "abscess/existing"} << R"({"d":"#ea580c"})";
        QTest::newRow("unknown code has no rank") << QStringList{"bleaching/done"} << R"({})";
    }
    void looks() {
        QFETCH(QStringList, entries);
        QFETCH(QString, look);
        const QJsonObject model = dentalModel(items(entries));
        QCOMPARE(json(model.value("36").toObject()), look);
        // A missing key also reads as an empty object, so the comparison above cannot tell an
        // absent tooth from an empty look. This line demands that a tooth without a look is left
        // out.
        QCOMPARE(model.contains("36"), look != "{}");
    }

    void modelGroupsByRoundedTooth() {
        // Tooth 0 stands for no single tooth and gets no key, even with caries on it. The text
        // "21.2" is rounded to 21.
        Rows r = items({"filling/done"}, 16);
        r << items({"caries/existing"}, 0)
          << Row{{"tooth", "21.2"}, {"code", "crown"}, {"status", "done"}};
        const QJsonObject model = dentalModel(r);
        QCOMPARE(model.keys(), (QStringList{"16", "21"}));
    }

    void placesAndTitles_data() {
        QTest::addColumn<Row>("item");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("title");
        QTest::newRow("whole mouth") << Row{{"code", "scaling"}, {"tooth", 0}} << "كامل الفم"
                                     << "تنظيف وتلميع · كامل الفم";
        QTest::newRow("upper jaw")
            << Row{{"code", "ortho"}, {"tooth", 0}, {"jaw", "upper"}} << "الفك العلوي"
            << "تقويم ثابت معدني · الفك العلوي";
        QTest::newRow("lower jaw") << Row{{"code", "retainer"}, {"jaw", "lower"}} << "الفك السفلي"
                                   << "مثبّت بعد التقويم · الفك السفلي";
        // The place is the tooth alone, while the title adds the faces in brackets. The tooth may
        // arrive as text, as an integer or as a double: 11.0 must print as 11.
        QTest::newRow("faces") << Row{{"code", "filling"}, {"tooth", "36"}, {"surfaces", "MOD"}}
                               << "36"
                               << "حشوة · 36 (MOD)";
        QTest::newRow("tooth") << Row{{"code", "crown"}, {"tooth", 11.0}} << "11"
                               << "تاج · 11";
    }
    void placesAndTitles() {
        QFETCH(Row, item);
        QFETCH(QString, place);
        QFETCH(QString, title);
        QCOMPARE(dentalPlace(item), place);
        QCOMPARE(dentalTitle(item), title);
    }

    void ortho_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("ortho");
        QTest::newRow("none") << Rows{items({"filling/done"})}
                              << R"({"after":{"lower":null,"upper":null},)"
                                 R"("now":{"lower":null,"upper":null}})";
        Rows mixed{Row{{"id", "a"},
                       {"code", "ortho"},
                       {"status", "done"},
                       {"tooth", 0},
                       {"done_at", "2026-01-02 10:00:00"}},
                   Row{{"id", "b"},
                       {"code", "aligner"},
                       {"status", "planned"},
                       {"tooth", 0},
                       {"jaw", "upper"},
                       {"created_at", "2026-01-03 10:00:00"}}};
        // The done braces name no jaw and so cover both. The planned aligner is for the upper jaw
        // and changes nothing but after.upper, which goes from metal to aligner; now stays metal
        // in both jaws.
        QTest::newRow("planned aligner upper over done metal")
            << mixed
            << R"({"after":{"lower":"metal","upper":"aligner"},)"
               R"("now":{"lower":"metal","upper":"metal"}})";
        Rows later{Row{{"id", "a"},
                       {"code", "ortho"},
                       {"status", "done"},
                       {"jaw", "lower"},
                       {"done_at", "2026-01-02 10:00:00"}},
                   Row{{"id", "b"},
                       {"code", "retainer"},
                       {"status", "existing"},
                       {"created_at", "2026-01-05 10:00:00"}}};
        // The retainer has no done_at, so its created_at of 5 January is set against the done_at
        // of 2 January and wins the lower jaw. Without a jaw it covers the upper one too, and as
        // existing work it counts in now.
        QTest::newRow("the latest by time wins")
            << later
            << R"({"after":{"lower":"retainer","upper":"retainer"},)"
               R"("now":{"lower":"retainer","upper":"retainer"}})";
    }
    void ortho() {
        QFETCH(Rows, rows);
        QFETCH(QString, ortho);
        QCOMPARE(json(dentalOrtho(rows)), ortho);
    }

    void chartModelKeys() {
        const QJsonObject m = chartModel("mixed", {16, 55}, {});
        QCOMPARE(m.value("view").toString(), QStringLiteral("mixed"));
        QCOMPARE(m.value("selected").toArray(), (QJsonArray{16, 55}));
        QVERIFY(m.value("teeth").toObject().isEmpty());
        // A missing key would read as undefined, which differs from null, so this also proves that
        // the key is present for a patient without items.
        QCOMPARE(m.value("ortho").toObject().value("now").toObject().value("upper"),
                 QJsonValue(QJsonValue::Null));
    }
};

// Runs without an application object, which suffices for plain values and JSON. The include after
// it is needed because a class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(TestDentalModel)
#include "tst_dental_model.moc"
