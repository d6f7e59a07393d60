// The care records' rules: a new periodontal chart and what it carries over, the summary
// cards and facts, stored JSON read back; the pregnancy form's dates, the gestational age and
// trimester, ending; the vaccination schedule's due dates and states; and who may write them.
#include "clinic/core/care/pregnancy.h"
#include "clinic/core/care/vaccines.h"
#include "clinic/core/perio/perio_work.h"
#include "clinic_fixture.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

// Lets cards_data use this type as a column and QFETCH read it back. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(std::optional<QJsonObject>)

namespace {

// Text that fails to parse, or that is not an object, gives an empty object without a word, so a
// typo in a literal shows up only as a failed comparison.
QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// No zone is given, so the result is local time. Text that does not fit the format exactly gives
// an invalid QDateTime.
QDateTime at(const char* local) {
    return QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Each slot ending in _data fills the table for the test of the same name, which then runs once
// per row. Tests that need records build their own ClinicFixture, so none depends on what another
// one stored or on the order of the slots.
class TestCare final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The first chart is an initial exam with nothing in it; the next is a re-evaluation
    // carrying only the missing and implant marks of the latest chart.
    void newPerioCarriesOnlyTheMarks() {
        ClinicFixture f;
        const QString p = f.patient(QStringLiteral("منى"));
        const QString first = PerioWork::newPerio(*f.clinic, p);
        const Row one = f.row("cl_perio_charts", first);
        QCOMPARE(one.value("kind").toString(), QStringLiteral("initial"));
        QCOMPARE(one.value("teeth").toString(), QStringLiteral("{}"));
        // No visit has been started yet, so the chart belongs to none; the second chart below is
        // made during a visit and must carry its id.
        QVERIFY(one.value("visit_id").isNull());
        QVERIFY(one.value("summary").isNull());
        QCOMPARE(one.value("doctor_id").toInt(), 41);
        QCOMPARE(one.value("examined_on").toString(), QDate::currentDate().toString(Qt::ISODate));
        // Written straight into the row to get one tooth per case: 18 is missing but still has
        // depths, 36 has its mark as true instead of 1, 11 has measurements only, and 46 has both
        // marks set to 0.
        f.db().update("cl_perio_charts", first,
                      {{"teeth", R"({"18": {"x": 1, "pd": [3,3,3,3,3,3]}, "36": {"i": true},
                                    "11": {"pd": [2,2,2,2,2,2], "b": [1,0,0,0,0,0]},
                                    "46": {"x": 0, "i": 0}})"}});
        // The visit has to start before the second chart is made, as the chart picks up its visit
        // when it is created.
        const QString visit = f.clinic->startVisit(p);
        const QString second = PerioWork::newPerio(*f.clinic, p);
        const Row two = f.row("cl_perio_charts", second);
        QCOMPARE(two.value("kind").toString(), QStringLiteral("reevaluation"));
        // Of the four teeth only 18 and 36 remain, without depths and with both marks written out
        // as 0 or 1, so true has become 1. Tooth 46 drops out because neither of its marks is set.
        // Comparing parsed objects keeps the order of keys out of it.
        QCOMPARE(PerioWork::json(two.value("teeth")),
                 obj(R"({"18": {"x": 1, "i": 0}, "36": {"x": 0, "i": 1}})"));
        QCOMPARE(two.value("visit_id").toString(), visit);
    }

    void jsonReadsOnlyObjects_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QJsonObject>("read");
        QTest::newRow("text") << QVariant(R"({"pd": 2.5})") << obj(R"({"pd": 2.5})");
        // A value that is already a map is accepted like its text form.
        QTest::newRow("map") << QVariant(QVariantMap{{"pd", 3}}) << obj(R"({"pd": 3})");
        // Valid JSON with an array at the top, text cut off halfway and a null all read as an
        // empty object, so callers get no error to handle.
        QTest::newRow("array") << QVariant("[1,2]") << QJsonObject{};
        QTest::newRow("broken") << QVariant("{\"pd\": ") << QJsonObject{};
        QTest::newRow("null") << QVariant() << QJsonObject{};
    }
    void jsonReadsOnlyObjects() {
        QFETCH(QVariant, stored);
        QFETCH(QJsonObject, read);
        QCOMPARE(PerioWork::json(stored), read);
    }

    // The six cards with and without a previous summary.
    void cards_data() {
        QTest::addColumn<QJsonObject>("summary");
        QTest::addColumn<std::optional<QJsonObject>>("previous");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("before");
        // Without figures the four measurements show a dash, while the two counts of sites show 0.
        QTest::newRow("empty, no previous")
            << QJsonObject{} << std::optional<QJsonObject>{}
            << QStringList{"—", "—", "—", "—", "0", "0"} << QStringList{"", "", "", "", "", ""};
        // Plaque is given as the text "15" and still prints as 15%. The missing pd6 counts as 0
        // now, but a key missing from the previous summary leaves its earlier value blank: pd4
        // gets no "0" there.
        QTest::newRow("figures, previous with some keys")
            << obj(R"({"pd": 2.8, "cal": 3.1, "bop": 20, "plaque": "15", "pd4": 3})")
            << std::optional<QJsonObject>(obj(R"({"bop": 35, "pd6": 4})"))
            << QStringList{"2.8 ملم", "3.1 ملم", "20%", "15%", "3", "0"}
            << QStringList{"", "", "سابقاً 35%", "", "", "سابقاً 4"};
    }
    void cards() {
        QFETCH(QJsonObject, summary);
        QFETCH(std::optional<QJsonObject>, previous);
        QFETCH(QStringList, values);
        QFETCH(QStringList, before);
        QStringList gotValues, gotBefore, keys;
        for (const auto& c : PerioWork::cards(summary, previous)) {
            gotValues << c.value;
            gotBefore << c.before;
            keys << c.key;
        }
        // The order of the keys is checked on every row, since the columns values and before list
        // their texts by position.
        QCOMPARE(keys, (QStringList{"pd", "cal", "bop", "plaque", "pd4", "pd6"}));
        QCOMPARE(gotValues, values);
        QCOMPARE(gotBefore, before);
    }

    void panelFacts() {
        // The summary has no pd6, and here that reads as a dash, whereas the cards show 0 for the
        // same gap.
        QCOMPARE(PerioWork::facts(obj(R"({"pd": 2.5, "bop": 30, "plaque": 10})")),
                 (QStringList{"العمق 2.5 ملم", "النزف 30%", "البلاك 10%", "≥6 ملم —"}));
        // An unknown kind gives an empty label, not the raw word.
        QCOMPARE(PerioWork::kindLabel("other"), QString());
    }

    // A chart deleted meanwhile takes no more writes; a receptionist starts no chart.
    void perioWritesAreChecked() {
        ClinicFixture f;
        const QString p = f.patient(QStringLiteral("منى"));
        const QString id = PerioWork::newPerio(*f.clinic, p);
        // Month 13 does not exist: an unreadable date is refused by returning false, not by an
        // exception, and the next line shows that a good one is accepted.
        QVERIFY(!PerioWork::setDate(*f.clinic, id, "2025-13-40"));
        QVERIFY(PerioWork::setDate(*f.clinic, id, "2025-02-03"));
        QCOMPARE(f.row("cl_perio_charts", id).value("examined_on").toString(), "2025-02-03");
        PerioWork::removePerio(*f.clinic, id);
        // After removal, writing throws while loading merely returns nothing, so a window still
        // open on the chart must expect both.
        QVERIFY_THROWS_EXCEPTION(ClinicError,
                                 PerioWork::setFigures(*f.clinic, id, obj("{}"), obj("{}")));
        QVERIFY(!PerioWork::loadPerio(*f.clinic, id));
        // The reception role may add a patient, as the next line does, but is refused when it
        // starts a chart.
        ClinicFixture desk(QStringLiteral("reception"));
        const QString other = desk.patient(QStringLiteral("هبة"));
        QVERIFY_THROWS_EXCEPTION(ClinicError, PerioWork::newPerio(*desk.clinic, other));
    }

    // Every inserted text of the printed header is escaped; absent means read "—", absent
    // counts 0, and blank notes leave their line out.
    void printHeadEscapes() {
        // Clinic, patient and doctor each carry a different tag, so a failing check tells which
        // field went in unescaped. This also means that the header's own markup must not use <i>
        // or <b>.
        PerioWork::PrintHead h;
        h.clinic = QStringLiteral("عيادة <i>النور</i>");
        h.patient = QStringLiteral("<script>alert(1)</script> & \"سامي\"");
        h.fileNo = 12;
        h.kind = QStringLiteral("فحص أولي");
        h.date = QStringLiteral("2025-03-01");
        h.doctor = QStringLiteral("د. <b>ريم</b>");
        h.summary = obj(R"({"pd": 2.5, "bop": "30"})");
        // Two spaces stand for blank notes: the label must be missing altogether, not printed with
        // nothing after it.
        h.notes = QStringLiteral("  ");
        const QString html = PerioWork::printHead(h);
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(!html.contains(QStringLiteral("<i>")) && !html.contains(QStringLiteral("<b>")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; "
                                             "&quot;سامي&quot; — ملف 12")));
        // cal and plaque are absent and show a dash, the two site counts show 0, and bop given as
        // the text "30" prints like a number.
        QVERIFY(html.contains(QStringLiteral("متوسط العمق 2.5 ملم · متوسط الارتباط — · النزف 30% · "
                                             "البلاك — · مواقع 4–5 ملم 0 · مواقع ≥6 ملم 0")));
        QVERIFY(!html.contains(QStringLiteral("ملاحظات")));
        h.notes = QStringLiteral("<img src=x onerror=alert(1)>");
        // endsWith also fixes the place of the notes: they are the last thing in the header.
        QVERIFY(PerioWork::printHead(h).endsWith(
            QStringLiteral("<div>ملاحظات: &lt;img src=x onerror=alert(1)&gt;</div>")));
    }

    void pregnancyForm_data() {
        QTest::addColumn<QString>("lmp");
        QTest::addColumn<QString>("edd");
        QTest::addColumn<QVariant>("storedLmp");
        QTest::addColumn<QString>("storedEdd");
        QTest::addColumn<QString>("by");
        // The expected date is the period plus 280 days: 1 January 2025 is day 1 of the year, and
        // day 281 is 8 October.
        QTest::newRow("period only") << "2025-01-01"
                                     << "" << QVariant("2025-01-01") << "2025-10-08"
                                     << "lmp";
        // A typed date wins over the computed one: the period alone would give 8 October, but 12
        // October is kept and marked manual.
        QTest::newRow("both typed") << "2025-01-01"
                                    << "2025-10-12" << QVariant("2025-01-01") << "2025-10-12"
                                    << "manual";
        // The period is not worked out backwards from the expected date; it stays null.
        QTest::newRow("expected only") << ""
                                       << "2025-09-30" << QVariant() << "2025-09-30"
                                       << "manual";
        // Arabic digits and slashes are stored in the ISO form. The single space in the second
        // field counts as empty, so the date is computed.
        QTest::newRow("slashes and Arabic digits") << "٢٠٢٥/٠١/٠١"
                                                   << " " << QVariant("2025-01-01") << "2025-10-08"
                                                   << "lmp";
    }
    void pregnancyForm() {
        QFETCH(QString, lmp);
        QFETCH(QString, edd);
        QFETCH(QVariant, storedLmp);
        QFETCH(QString, storedEdd);
        QFETCH(QString, by);
        // The texts are matched by position. Three of them show the cleaning: "2" becomes the
        // number 2, the unreadable "x" becomes 0, and the padded last text is trimmed.
        const auto values = Pregnancy::values({lmp, edd, "2", "1", "x", "", "+", " ربو "});
        // values() returns either a Row ready to save or a QString with the message for the user,
        // so the kind has to be checked before std::get, which throws on the wrong one.
        QVERIFY(std::holds_alternative<Row>(values));
        const Row r = std::get<Row>(values);
        // Compared as QVariant, because toString() would make a null period and an empty text look
        // the same.
        QCOMPARE(r.value("lmp"), storedLmp);
        QCOMPARE(r.value("edd").toString(), storedEdd);
        QCOMPARE(r.value("edd_by").toString(), by);
        QCOMPARE(r.value("gravida").toInt(), 2);
        QCOMPARE(r.value("abortions").toInt(), 0);
        QCOMPARE(r.value("risks").toString(), QStringLiteral("ربو"));
        QCOMPARE(r.value("status").toString(), QStringLiteral("active"));
    }

    void pregnancyNeedsADate() {
        // A word in place of a date counts as no date at all, so the form is refused with the same
        // message as when both fields are empty.
        const auto values = Pregnancy::values({"", "غداً", "", "", "", "", "", ""});
        QCOMPARE(std::get<QString>(values),
                 QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع."));
    }

    // Editing a computed date: the field comes pre-filled, so saving keeps the date and
    // calls it typed; clearing the field first computes it again.
    void editingAComputedDate() {
        ClinicFixture f;
        const QString p = f.patient(QStringLiteral("سلمى"));
        const Row first =
            std::get<Row>(Pregnancy::values({"2025-01-01", "", "", "", "", "", "", ""}));
        const QString id = Pregnancy::save(*f.clinic, p, first);
        const Row stored = f.row("cl_pregnancies", id);
        // The period moves by four days, but the second field still holds the stored 2025-10-08,
        // which is now taken as typed by hand.
        const Row kept = std::get<Row>(Pregnancy::values(
            {"2025-01-05", stored.value("edd").toString(), "", "", "", "", "", ""}));
        Pregnancy::save(*f.clinic, p, kept, id);
        QCOMPARE(f.row("cl_pregnancies", id).value("edd").toString(), "2025-10-08");
        QCOMPARE(f.row("cl_pregnancies", id).value("edd_by").toString(), "manual");
        const Row again =
            std::get<Row>(Pregnancy::values({"2025-01-05", "", "", "", "", "", "", ""}));
        // Passing the id changes the existing record; without it, save() starts a new pregnancy,
        // as the refused call further down does. With the field empty, 5 January plus 280 days
        // gives 12 October.
        Pregnancy::save(*f.clinic, p, again, id);
        QCOMPARE(f.row("cl_pregnancies", id).value("edd").toString(), "2025-10-12");
        QCOMPARE(f.row("cl_pregnancies", id).value("edd_by").toString(), "lmp");
        // A second pregnancy while this one is active is refused; after its end it is not.
        QVERIFY_THROWS_EXCEPTION(ClinicError, Pregnancy::save(*f.clinic, p, again));
        Pregnancy::end(*f.clinic, id, QStringLiteral(" قيصرية "), QDate(2025, 10, 10));
        const Row ended = f.row("cl_pregnancies", id);
        QCOMPARE(ended.value("status").toString(), "ended");
        QCOMPARE(ended.value("ended_on").toString(), "2025-10-10");
        QCOMPARE(Pregnancy::endedLine(ended), QStringLiteral("آخر حمل انتهى 2025/10/10 — قيصرية."));
        // With no active pregnancy left, current() falls back to the ended one; once a new one is
        // saved, it returns that instead.
        QCOMPARE(Pregnancy::current(*f.clinic, p)->value("id").toString(), id);
        const QString next = Pregnancy::save(*f.clinic, p, again);
        QCOMPARE(Pregnancy::current(*f.clinic, p)->value("id").toString(), next);
    }

    void gestationalAge_data() {
        QTest::addColumn<int>("daysToEdd");
        QTest::addColumn<int>("weeks");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("trimester");
        // The age is 280 days minus the days still to go: 280 - 140 = 140 days, which is 20 weeks
        // and 0 days.
        QTest::newRow("140 days before") << 140 << 20 << 0 << 2;
        QTest::newRow("on the day") << 0 << 40 << 0 << 3;
        // This row and the next lie on both sides of a border: 97 days are still in the first
        // trimester, 98 days, or 14 full weeks, open the second. The third begins at 196 days, or
        // 28 weeks.
        QTest::newRow("13w6d") << 280 - 97 << 13 << 6 << 1;
        QTest::newRow("14w0d") << 280 - 98 << 14 << 0 << 2;
        QTest::newRow("28w0d") << 280 - 196 << 28 << 0 << 3;
        // The count does not stop at the expected date: three days past it make 283 days, so 40
        // weeks and 3 days.
        QTest::newRow("past the date") << -3 << 40 << 3 << 3;
    }
    void gestationalAge() {
        QFETCH(int, daysToEdd);
        QFETCH(int, weeks);
        QFETCH(int, days);
        QFETCH(int, trimester);
        // A fixed day in place of the clock, so the rows give the same result whenever they are
        // run.
        const QDate today(2025, 6, 1);
        const auto a = Pregnancy::age(today.addDays(daysToEdd).toString(Qt::ISODate), today);
        QVERIFY(a);
        QCOMPARE(*a, (Pregnancy::Age{weeks, days, trimester}));
        QVERIFY(!Pregnancy::age("soon", today));
    }

    void formula() {
        // Counts are accepted as numbers or as text, and an unreadable "x" reads as 0. An empty
        // Row gives zeros and leaves out the Rh part together with its separator.
        const Row p{{"gravida", 3}, {"para", "2"}, {"abortions", "x"}, {"living", 2}, {"rh", "−"}};
        QCOMPARE(Pregnancy::formula(p), QStringLiteral("G3 P2 A0 L2 · Rh −"));
        QCOMPARE(Pregnancy::formula(Row{}), QStringLiteral("G0 P0 A0 L0"));
    }

    void dueDates_data() {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QDate>("due");
        QTest::newRow("dtp-1") << QDate(2024, 1, 15) << "dtp-1" << QDate(2024, 3, 15);
        QTest::newRow("mmr-1") << QDate(2024, 1, 15) << "mmr-1" << QDate(2025, 1, 15);
        QTest::newRow("td") << QDate(2024, 1, 15) << "td" << QDate(2035, 1, 15);
        // Two months after 31 December would be 31 February. The surplus days run on into March:
        // February 2024 has 29 days, so the result is 2 March. QDate::addMonths would stop at 29
        // February instead, so it cannot simply replace this calculation.
        QTest::newRow("day past February") << QDate(2023, 12, 31) << "dtp-1" << QDate(2024, 3, 2);
        // A dose due at birth keeps the birth date itself, even on the 31st.
        QTest::newRow("bcg at birth") << QDate(2023, 12, 31) << "bcg" << QDate(2023, 12, 31);
    }
    void dueDates() {
        QFETCH(QDate, birth);
        QFETCH(QString, code);
        QFETCH(QDate, due);
        QCOMPARE(Vaccines::dueDate(birth, Vaccines::dose(code)->months), due);
    }

    void states_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("state");
        const QDate dtp1(2024, 3, 15);
        // The dose is due on 15 March and stays "soon" for 13 days more. With this row and the
        // next, the change to overdue falls at midnight, at the start of the 14th day, and not at
        // some hour during it.
        QTest::newRow("28 March, late evening")
            << dtp1 << at("2024-03-28 23:59:59") << false << "soon";
        QTest::newRow("29 March, just after midnight")
            << dtp1 << at("2024-03-29 00:00:01") << false << "overdue";
        // The date no longer matters once a dose is given, even though this day is 78 days after
        // it was due.
        QTest::newRow("given stays given") << dtp1 << at("2024-06-01 10:00:00") << true << "given";
        // Seen from 1 March, 29 days ahead is already "soon" and 31 days ahead is still "later",
        // so the change lies between these two rows.
        QTest::newRow("due in 29 days")
            << QDate(2024, 3, 30) << at("2024-03-01 00:00:00") << false << "soon";
        QTest::newRow("due in 31 days")
            << QDate(2024, 4, 1) << at("2024-03-01 00:00:00") << false << "later";
    }
    void states() {
        QFETCH(QDate, due);
        QFETCH(QDateTime, now);
        QFETCH(bool, given);
        QFETCH(QString, state);
        QCOMPARE(Vaccines::stateName(Vaccines::stateOf(due, given, now)), state);
    }

    // A dose recorded with an empty lot is stored with an empty text and shows as given; a
    // patient without a birth date has no schedule; a code outside it is refused.
    void recordingADose() {
        ClinicFixture f;
        const QString p = f.clinic->savePatient({{"name", "رغد"}, {"birth_date", "2024-01-15"}});
        const QString id = Vaccines::give(*f.clinic, p, "bcg", "  ", QDate(2024, 1, 20));
        const Row r = f.row("cl_vaccinations", id);
        QCOMPARE(r.value("lot").toString(), QString(""));
        // Needed next to the comparison above, which a null would pass too, since toString() turns
        // it into an empty string.
        QVERIFY(!r.value("lot").isNull());
        QCOMPARE(r.value("given_on").toString(), "2024-01-20");
        QCOMPARE(r.value("user_id").toInt(), 41);
        // The patient is read back from the clinic and the time is fixed, so the states below do
        // not change with the day of the run.
        const auto card =
            Vaccines::card(*f.clinic, *f.clinic->patient(p), at("2024-04-01 09:00:00"));
        QVERIFY(card);
        // The card lists the whole schedule and not only the doses given: one was recorded, yet 21
        // lines come back.
        QCOMPARE(card->size(), 21);
        QCOMPARE(card->at(0).state, Vaccines::State::given);
        QCOMPARE(card->at(1).state, Vaccines::State::overdue);
        QCOMPARE(card->at(6).state, Vaccines::State::later);
        // Only the birth date is blank here, and the answer is no card at all instead of one with
        // empty dates.
        QVERIFY(!Vaccines::card(*f.clinic, Row{{"id", p}, {"birth_date", ""}}, QDateTime()));
        QVERIFY_THROWS_EXCEPTION(ClinicError, Vaccines::give(*f.clinic, p, "flu", "", {}));
    }
};

// Runs the tests without creating an application object. The include that follows brings in the
// generated meta-object code, needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestCare)
#include "tst_care.moc"
