// The medical report dialog: the draft from the chosen visit, the fields of each kind, its
// two refusals, and the report it saves.
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/report_work.h"
#include "clinic/ui/report/report_dialog.h"
#include "clinic/ui/report/reports_panel.h"
#include "desk/core/db/local_db.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/theme/desk_theme.h"
#include "ui_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QCoroTask>

// The two cases are independent: each builds its own desk and clinic, so report numbers start from
// 1 in both. Neither needs a server or a second workstation.
class TestReports final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }
    // Qt Test runs this before each case but after initTestCase, so messages from applying the
    // theme come before the rule takes hold.
    void init() { testsupport::failOnWarnings(); }

    void theDialogDraftsChecksAndSaves() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "ليلى"}, {"gender", "f"}});
        const QString visit = clinic.startVisit(patient);
        clinic.saveVisit(visit, {{"diagnosis", "التهاب لوزات"}, {"plan", "راحة وسوائل"}});
        QWidget host;
        host.show();

        // The task is held, not awaited: it finishes only after the clicks further down, so
        // waiting here would never return.
        auto task = reportDialog(&host, clinic, *clinic.db().find("cl_patients", patient));
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = host.window()->findChild<kit::FormDialog*>("reportDialog")));
        const auto field = [dialog](const char* name) {
            return dialog->findChild<kit::Field*>(QLatin1String(name));
        };
        // A sick leave of one day from the visit's date, drafted from the latest visit.
        const QString seen = QDate::currentDate().toString("yyyy-MM-dd");
        // Both dates start as the visit's day, which is today because the visit was started just
        // above.
        QCOMPARE(dialog->findChild<kit::DateField*>("seen_on")->text(), seen);
        QCOMPARE(dialog->findChild<kit::DateField*>("rest_from")->text(), seen);
        QCOMPARE(field("rest_days")->text(), QString("1"));
        // Diagnosis and plan each get a labelled line, in that order, joined by one line break.
        QCOMPARE(field("body")->text(),
                 QString("التشخيص: التهاب لوزات\nتوصيات واقتراحات: راحة وسوائل"));
        // isHidden() tells whether the field itself was hidden, whatever the state of its parents.
        QVERIFY(!field("rest_days")->isHidden());
        QVERIFY(field("from_time")->isHidden());

        // Refusals keep the dialog open.
        field("rest_days")->setText("0");
        // The start date is still filled in, so the zero alone causes this refusal; one message
        // covers both fields.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->error().value_or(QString()),
                     QString("اكتب عدد أيام الراحة وتاريخ بدايتها."));
        // The rest days are still 0 here, so two fields are wrong at once, and the message shows
        // that the visit date is checked first.
        dialog->findChild<kit::DateField*>("seen_on")->setText("2025-13");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->error().value_or(QString()), QString("اكتب تاريخ المراجعة."));
        QCOMPARE(clinic.db().scalar("SELECT COUNT(*) FROM cl_medical_reports"), 0.0);

        // An attendance: its times, no rest days.
        dialog->findChild<kit::DateField*>("seen_on")->setText("2025-03-02");
        // The 0 left in the rest days no longer blocks saving once the kind has changed.
        QTest::mouseClick(dialog->findChild<QPushButton*>("attendance"), Qt::LeftButton);
        QVERIFY(field("rest_days")->isHidden());
        QVERIFY(!field("from_time")->isHidden());
        field("from_time")->setText(" 16:30 ");
        field("to_time")->setText("17:15");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        const QString id = QCoro::waitFor(std::move(task));
        QVERIFY(!id.isEmpty());
        const Row r = *clinic.db().find("cl_medical_reports", id);
        QCOMPARE(util::s(r.value("kind")), QString("attendance"));
        // The report stays tied to the visit it was drafted from, though its date was changed to
        // another day.
        QCOMPARE(util::s(r.value("visit_id")), visit);
        QCOMPARE(util::s(r.value("seen_on")), QString("2025-03-02"));
        QCOMPARE(util::s(r.value("from_time")), QString("16:30"));
        QCOMPARE(util::s(r.value("to_time")), QString("17:15"));
        // The rest fields still held 0 and today's date when the kind changed; an attendance
        // stores null instead of these leftovers.
        QVERIFY(r.value("rest_days").isNull());
        QVERIFY(r.value("rest_from").isNull());
        QVERIFY(r.value("addressed_to").isNull());
        // The two refused attempts used up no number.
        QCOMPARE(util::i(r.value("number")), 1);
    }

    void thePanelListsThePatientsReports() {
        ui::TestDesk desk;
        desk.signIn(desk.owner);
        Clinic clinic(*desk);
        const QString patient = clinic.savePatient({{"name", "سامر"}});
        const QString other = clinic.savePatient({{"name", "ليلى"}});
        ReportsPanel panel(clinic, *clinic.db().find("cl_patients", patient));
        panel.show();
        // The panel is built before any report exists, so the rows expected below also prove that
        // it refreshes by itself after a save.
        QTRY_VERIFY(panel.findChild<QLabel*>("noReports"));

        // This report takes number 1 although it belongs to the other patient: numbering runs
        // across patients, so the next two get 2 and 3, and this one must not be listed.
        ReportWork::saveReport(clinic, {{"patient_id", other}, {"kind", "report"}});
        ReportWork::saveReport(clinic, {{"patient_id", patient},
                                        {"kind", "sick_leave"},
                                        {"rest_days", 2},
                                        {"rest_from", "2025-03-02"}});
        ReportWork::saveReport(clinic, {{"patient_id", patient}, {"kind", "attendance"}});
        // Newest first. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        QTRY_COMPARE(ui::entryTitles(panel.list()),
                     (QStringList{"إفادة مراجعة طبية #3", "تقرير إجازة مرضية #2"}));
        const QString today = QDate::currentDate().toString("yyyy/MM/dd");
        // No visit date was given, so today is shown; only the sick leave adds its length, here
        // the two days.
        QCOMPARE(ui::entrySubs(panel.list()), (QStringList{today, today + " · يومين"}));
        // Each row prints its report again: the print glyph at its end, and a row to activate.
        for (const kit::Entry& e : panel.list()->list()->entries())
            QVERIFY(e.tappable && e.action == "print");
        // findChild also finds hidden labels, so the empty notice must be gone, not merely hidden.
        QVERIFY(!panel.findChild<QLabel*>("noReports"));

        // A click on the sick leave prints it: this workstation has no server link, so the
        // local letter goes to the print dialog.
        ui::clickEntry(panel.list(), 1);
        QDialog* print = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((print = panel.findChild<QDialog*>("printDialog")), 20000);
        print->reject();
    }
};

QTEST_MAIN(TestReports)
#include "tst_reports.moc"
