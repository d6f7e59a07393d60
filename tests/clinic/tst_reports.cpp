// Medical report rules: the letter's paragraphs (the sick-leave endings, the female forms,
// an attendance's times), its time and day texts, the draft from a visit and numbering.
#include "clinic/core/repo/report_work.h"
#include "clinic_fixture.h"
#include "test_support.h"

#include <QTest>

// Checks the wording of medical reports, from the small text helpers up to the finished letter
// document. The table-driven tests pair a `_data` slot with the slot of the same name, which Qt
// runs once for each row. Most of the tests call `ReportWork` with plain values and need no
// clinic, so the expected Arabic text is compared in full. The last test builds a `ClinicFixture`
// and goes through a visit, its charges, saved reports and the document made from them. Its steps
// depend on their order, because report numbers follow the order of saving.
class TestReports final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls `init` ahead of each test slot, and again for each data row, so the setting is
    // in place for every case.
    void init() { testsupport::failOnWarnings(); }

    // Typed 24-hour times become 12-hour ones with a morning or evening word. Hour 0 shows as 12
    // in the morning and hour 12 stays 12 in the evening, so 0:05 gives 12:05 and 16:30 gives
    // 4:30.
    void clock_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // "" for none
        QTest::newRow("afternoon") << "16:30"
                                   << "4:30 مساءً";
        QTest::newRow("just after midnight") << "0:05"
                                             << "12:05 صباحاً";
        QTest::newRow("noon") << "12:00"
                              << "12:00 مساءً";
        // Outer spaces are dropped and a single minute digit is padded, so " 9:5 " means five past
        // nine, not ten to.
        QTest::newRow("minutes padded") << " 9:5 "
                                        << "9:05 صباحاً";
        // The text must be exactly two numbers around one colon. The next rows break that rule in
        // three ways: one part, three parts, and letters.
        QTest::newRow("no minutes") << "16"
                                    << "";
        QTest::newRow("three parts") << "1:2:3"
                                     << "";
        QTest::newRow("not numbers") << "a:b"
                                     << "";
    }
    // `value_or` turns a missing result into an empty string, which is how a row with "" in
    // `shown` expects no time.
    void clock() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QCOMPARE(ReportWork::clock(typed).value_or(QString()), shown);
    }

    // Arabic counts days in four forms, and the values sit on their edges: one and two are words
    // without a digit, 3 to 10 take the plural, and 11 upward takes the singular form. Changing a
    // limit by one breaks the 10 or the 11 line.
    void daysAndDates() {
        QCOMPARE(ReportWork::restDays(1), QString("يوم واحد"));
        QCOMPARE(ReportWork::restDays(2), QString("يومين"));
        QCOMPARE(ReportWork::restDays(3), QString("3 أيام"));
        QCOMPARE(ReportWork::restDays(10), QString("10 أيام"));
        QCOMPARE(ReportWork::restDays(11), QString("11 يوماً"));
        // The short date pads day and month to two digits, while the long one writes the day as a
        // bare 2 after the weekday name.
        QCOMPARE(ReportWork::dmy(QDate(2025, 3, 2)), QString("02/03/2025"));
        QCOMPARE(ReportWork::longDay(QDate(2025, 3, 2)), QString("الأحد 2 مارس 2025"));
        QCOMPARE(ReportWork::kindLabel("sick_leave"), QString("تقرير إجازة مرضية"));
        // The kind `other` gets the general medical report title.
        QCOMPARE(ReportWork::kindLabel("other"), QString("تقرير طبي"));
    }

    // The report form's checks and the fields it saves, shared by the dialog and the
    // command line.
    void reportForm_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("restDays");
        QTest::addColumn<QString>("restFrom");
        QTest::addColumn<QString>("problem"); // "" for none
        // An invalid `QVariant` means the saved field must be null. Rows that expect a problem
        // never reach this comparison.
        QTest::addColumn<QVariant>("savedRestDays");
        const QString noSeen = "اكتب تاريخ المراجعة.";
        const QString noRest = "اكتب عدد أيام الراحة وتاريخ بدايتها.";
        // Spaces around the input and Eastern Arabic digits are accepted: " ٣ " must be saved as
        // the number 3.
        QTest::newRow("sick leave, Eastern digits") << "sick_leave"
                                                    << " 2025-03-02 "
                                                    << " ٣ "
                                                    << "2025-03-03"
                                                    << "" << QVariant(3);
        // Zero days, a word in place of a number and a missing start date all give the same
        // message, since a sick leave needs both a positive count and a start.
        QTest::newRow("sick leave of no days") << "sick_leave"
                                               << "2025-03-02"
                                               << "0"
                                               << "2025-03-02" << noRest << QVariant();
        QTest::newRow("sick leave, days not a number") << "sick_leave"
                                                       << "2025-03-02"
                                                       << "two"
                                                       << "2025-03-02" << noRest << QVariant();
        QTest::newRow("sick leave without a start") << "sick_leave"
                                                    << "2025-03-02"
                                                    << "2"
                                                    << "" << noRest << QVariant();
        // Day-first text is refused although the letter prints dates that way; the form reads
        // year-month-day. The kind is a plain report, so the rest fields can't be the cause.
        QTest::newRow("unreadable seen date") << "report"
                                              << "02/03/2025"
                                              << ""
                                              << "" << noSeen << QVariant();
        // The rest values here would fail a sick leave, yet they raise no problem and aren't
        // saved. The attendance row shows that even valid ones are dropped for another kind.
        QTest::newRow("report ignores rest days") << "report"
                                                  << "2025-03-02"
                                                  << "0"
                                                  << "x"
                                                  << "" << QVariant();
        QTest::newRow("attendance ignores rest days") << "attendance"
                                                      << "2025-03-02"
                                                      << "4"
                                                      << "2025-03-02"
                                                      << "" << QVariant();
    }
    // Each row fills the same form and changes only kind, seen date and rest values.
    // `reportProblem` is asked first, and `reportFields` is read only for a form that it accepts.
    void reportForm() {
        QFETCH(QString, kind);
        QFETCH(QString, seen);
        QFETCH(QString, restDays);
        QFETCH(QString, restFrom);
        QFETCH(QString, problem);
        QFETCH(QVariant, savedRestDays);
        ReportWork::ReportForm form;
        form.patientId = "p1";
        form.kind = kind;
        form.seenOn = seen;
        form.fromTime = " 16:30 ";
        form.toTime = " ";
        form.restDays = restDays;
        form.restFrom = restFrom;
        form.addressedTo = "  ";
        form.body = " التشخيص: التهاب \n";
        QCOMPARE(ReportWork::reportProblem(form).value_or(QString()), problem);
        // A refused form has no fields worth checking, so the row ends here once its message has
        // matched.
        if (!problem.isEmpty()) return;
        const Row f = ReportWork::reportFields(form);
        QCOMPARE(f.value("seen_on").toString(), seen.trimmed());
        QCOMPARE(f.value("rest_days"), savedRestDays);
        // The start of rest is kept for sick leave alone, so the typed "x" of the report row must
        // come out as null.
        QCOMPARE(f.value("rest_from").isNull(), kind != "sick_leave");
        // Every row types " 16:30 ", but only an attendance keeps it, trimmed. Other kinds must
        // save null.
        QCOMPARE(f.value("from_time"),
                 kind == "attendance" ? QVariant(QString("16:30")) : QVariant());
        QVERIFY(f.value("to_time").isNull()); // blank
        QVERIFY(f.value("addressed_to").isNull());
        // The form never sets a visit, and an unset one must be saved as null like the blank
        // fields above.
        QVERIFY(f.value("visit_id").isNull());
        QCOMPARE(f.value("body").toString(), QString("التشخيص: التهاب"));
    }

    // Each row gives a stored report, the patient's gender and the exact paragraphs in order: the
    // opening, an optional body, an optional rest paragraph and the closing.
    void letter_data() {
        QTest::addColumn<Row>("report");
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QStringList>("paragraphs");
        const QString closingM = "أُعطي هذا التقرير بناءً على طلب المريض لتقديمه إلى الجهة "
                                 "المعنية، دون أي مسؤولية على العيادة تجاه الغير.";
        const QString closingF = "أُعطي هذا التقرير بناءً على طلب المريضة لتقديمه إلى الجهة "
                                 "المعنية، دون أي مسؤولية على العيادة تجاه الغير.";
        const QString seenM = "نفيد بأنّ المريض سامر، العمر 30 سنة، راجع عيادتنا يوم الأحد 2 "
                              "مارس 2025.";
        const Row leave{
            {"kind", "sick_leave"}, {"seen_on", "2025-03-02"}, {"rest_from", "2025-03-02"}};
        // Rest days include the first one, so the last day is the start plus the count less one: 3
        // days from 02/03 end on 04/03, and the 12 days below end on 13/03.
        Row three = leave;
        three.insert("rest_days", 3);
        QTest::newRow("sick leave of 3 days")
            << three << "m"
            << QStringList{seenM,
                           "وبناءً على حالته الصحية يحتاج إلى راحة مدتها 3 أيام، من 02/03/2025 "
                           "حتى 04/03/2025.",
                           closingM};
        // A single day is written with one date instead of a from-to range. The count is given as
        // text here, so `letter` must read "1" as well as a number, and the body stays one
        // paragraph with its line break inside.
        Row one = leave;
        one.insert("rest_days", "1");
        one.insert("body", "التشخيص: زكام\nالعلاج: راحة");
        QTest::newRow("sick leave of 1 day, with a body")
            << one << "m"
            << QStringList{seenM, "التشخيص: زكام\nالعلاج: راحة",
                           "وبناءً على حالته الصحية يحتاج إلى راحة مدتها يوم واحد، بتاريخ "
                           "02/03/2025.",
                           closingM};
        // A female patient changes the noun, the verbs and the possessive in the opening, rest and
        // closing paragraphs. The gender is spelled `female` here, while the other rows use the
        // one-letter `m`.
        Row twelve = leave;
        twelve.insert("rest_days", 12);
        QTest::newRow("sick leave of 12 days, female")
            << twelve << "female"
            << QStringList{"نفيد بأنّ المريضة سامر، العمر 30 سنة، راجعت عيادتنا يوم الأحد 2 "
                           "مارس 2025.",
                           "وبناءً على حالتها الصحية تحتاج إلى راحة مدتها 12 يوماً، من "
                           "02/03/2025 حتى 13/03/2025.",
                           closingF};
        // Without a start date the whole rest paragraph is left out, even though a count of 2 is
        // present.
        QTest::newRow("sick leave without a rest start")
            << Row{{"kind", "sick_leave"}, {"seen_on", "2025-03-02"}, {"rest_days", 2}} << "m"
            << QStringList{seenM, closingM};
        // Attendance times join the opening sentence instead of forming a paragraph of their own,
        // and go through the same 12-hour wording as `clock`.
        QTest::newRow("attendance 16:30 to 17:15")
            << Row{{"kind", "attendance"},
                   {"seen_on", "2025-03-02"},
                   {"from_time", "16:30"},
                   {"to_time", "17:15"}}
            << "m"
            << QStringList{"نفيد بأنّ المريض سامر، العمر 30 سنة، راجع عيادتنا يوم الأحد 2 مارس "
                           "2025 من الساعة 4:30 مساءً حتى الساعة 5:15 مساءً لتلقّي العلاج.",
                           closingM};
    }
    void letter() {
        QFETCH(Row, report);
        QFETCH(QString, gender);
        QFETCH(QStringList, paragraphs);
        // The birth date gives 30 years both on the seen date and on the fixed day passed below,
        // and that fixed day keeps the expected age from changing as time passes.
        const Row patient{{"name", "سامر"}, {"gender", gender}, {"birth_date", "1995-01-10"}};
        QCOMPARE(ReportWork::letter(report, patient, QDate(2025, 6, 1)), paragraphs);
    }

    void draftAndNumbers() {
        ClinicFixture f;
        const QString a = f.patient("أحمد");
        const QString visit = f.clinic->startVisit(a);
        // A visit with nothing recorded yet gives an empty draft, with no bare headings.
        QCOMPARE(ReportWork::reportDraft(*f.clinic, visit), QString());
        f.clinic->saveVisit(visit, {{"diagnosis", " التهاب لثة "}, {"plan", "مضمضة"}});
        // The cleaning is charged twice on this visit, in two separate charges, but the draft must
        // name it once, in order of first appearance. The diagnosis loses its outer spaces.
        f.clinic->charge(a, {{{"name", "تنظيف"}, {"price", 1}}, {{"name", "حشوة"}, {"price", 1}}},
                         "cash", std::nullopt, visit);
        f.clinic->charge(a, {{{"name", "تنظيف"}, {"price", 1}}}, "cash", std::nullopt, visit);
        QCOMPARE(ReportWork::reportDraft(*f.clinic, visit),
                 QString("التشخيص: التهاب لثة\nالعلاج: تنظيف، حشوة\nتوصيات واقتراحات: مضمضة"));
        QCOMPARE(ReportWork::reportDraft(*f.clinic, ""), QString());
        QCOMPARE(ReportWork::reportDraft(*f.clinic, "missing"), QString());

        // Numbering runs across patients and kinds: the second report is for someone else and is
        // an attendance, yet it gets 2. Neither call gives an issue date or a doctor, so
        // `saveReport` has to fill in both.
        const QString r1 = ReportWork::saveReport(
            *f.clinic, {{"patient_id", a}, {"kind", "report"}, {"seen_on", "2025-03-02"}});
        const QString r2 = ReportWork::saveReport(
            *f.clinic,
            {{"patient_id", f.patient("ليلى")}, {"kind", "attendance"}, {"seen_on", "2025-03-02"}});
        QCOMPARE(util::i(f.row("cl_medical_reports", r1).value("number")), 1);
        QCOMPARE(util::i(f.row("cl_medical_reports", r2).value("number")), 2);
        QCOMPARE(util::s(f.row("cl_medical_reports", r1).value("issued_on")), util::today());
        QCOMPARE(util::s(f.row("cl_medical_reports", r1).value("doctor_id")), QString("41"));

        // The letter as printed.
        const QString r3 = ReportWork::saveReport(*f.clinic, {{"patient_id", a},
                                                              {"kind", "sick_leave"},
                                                              {"seen_on", "2025-03-02"},
                                                              {"rest_days", 2},
                                                              {"rest_from", "2025-03-03"},
                                                              {"addressed_to", "المدرسة"},
                                                              {"body", "سطر أول\nسطر ثان"}});
        const auto doc = ReportWork::letterDoc(*f.clinic, r3);
        // `QVERIFY` leaves the test when there is no document, so the lines below can dereference
        // it.
        QVERIFY(doc);
        QCOMPARE(doc->title, QString("تقرير إجازة مرضية"));
        QCOMPARE(doc->number, QString("3"));
        QCOMPARE(doc->date->date(), QDate::currentDate());
        QCOMPARE(doc->info, QString("المدرسة"));
        QCOMPARE(doc->note, QString("الطبيب: سارة\nالتوقيع والختم:"));
        // The four sections are the opening, the body, the rest paragraph and the closing, which
        // is why index 1 is the body and index 2 the rest. The body is split into one entry per
        // line here, unlike in `letter`.
        QCOMPARE(doc->sections.size(), 4);
        QCOMPARE(doc->sections[1].second, (QStringList{"سطر أول", "سطر ثان"}));
        QVERIFY(doc->sections[2].second.first().endsWith("يومين، من 03/03/2025 حتى 04/03/2025."));
        // The first report was saved with no addressee, so its letter falls back to the "to whom
        // it may concern" wording.
        QCOMPARE(ReportWork::letterDoc(*f.clinic, r1)->info, QString("إلى من يهمه الأمر"));
        QVERIFY(!ReportWork::letterDoc(*f.clinic, "missing"));
    }
};

// The guiless main starts a core application only, so the test runs without a display. The `.moc`
// include has to follow the class because `Q_OBJECT` is used in a source file.
QTEST_GUILESS_MAIN(TestReports)
#include "tst_reports.moc"
