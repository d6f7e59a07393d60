// The care panels on the patient screen: which ones a child, a woman and a man get in a
// workspace with the dental, pregnancy and vaccines modules; the pregnancy panel registering,
// showing and ending a pregnancy through its dialogs; the vaccination panel's rows and a dose
// recorded from its row.
#include "clinic/core/care/pregnancy.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/care/pregnancy_panel.h"
#include "clinic/ui/care/vaccines_panel.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/perio/perio_panel.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "ui_support.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives the real panel widgets over a small test clinic and checks the text, colours and rows
// they show. Workspace signs a member in, sets the account's modules and builds the clinic that
// the panels read. panelsShown() puts up a whole patient screen for the cases about who sees what;
// the other tests build a single panel directly. fillAndSave() completes the dialog that a click
// on a panel opened, after which the tests poll the panel for its new state. The desk is declared
// before the clinic that refers to it, so the clinic is destroyed first.
struct Workspace {
    ui::TestDesk desk;
    std::unique_ptr<Clinic> clinic;
    explicit Workspace(const QJsonArray& modules = {"dental", "pregnancy", "vaccines"},
                       bool doctor = true) {
        desk.signIn(doctor ? desk.owner : desk.reception);
        DeskProbe::account(*desk, QJsonObject{{"modules", modules}});
        clinic = std::make_unique<Clinic>(*desk);
    }
    // Reads the saved file back, so a test hands the panels the stored row with its id. Gender and
    // birth may be empty strings, for a file without them.
    Row patient(const QString& name, const QString& gender, const QString& birth) {
        const QString id =
            clinic->savePatient({{"name", name}, {"gender", gender}, {"birth_date", birth}});
        return *clinic->patient(id);
    }
};

// The extra ten days put the birthday safely in the past: years(12) is someone who turned 12 ten
// days ago and stays 12 for most of a year, so a case never sits on an age boundary.
QString years(int n) {
    return QDate::currentDate().addYears(-n).addDays(-10).toString(Qt::ISODate);
}

QStringList panelsShown(Workspace& w, const Row& patient) {
    PatientScreen screen(*w.clinic, patient.value("id").toString());
    screen.resize(1200, 800);
    screen.show();
    QStringList out;
    // A screen that never builds its view answers "none", which matches no expected list. An empty
    // result would pass the cases that expect no panels at all.
    if (!QTest::qWaitFor([&] { return screen.live()->view() != nullptr; }, 5000)) return {"none"};
    // The result follows this fixed order, not the order on the screen, so comparisons check which
    // panels are present and not where they stand.
    for (const char* name : {"perioPanel", "pregnancyPanel", "vaccinesPanel"})
        if (screen.findChild<QWidget*>(QLatin1String(name))) out << QLatin1String(name);
    return out;
}

// Fills the open form dialog named `name` (fields by object name) and saves it.
bool fillAndSave(const QString& name, const QHash<QString, QString>& values) {
    kit::FormDialog* dialog = nullptr;
    // The dialog may appear only after the click has returned, so it is polled for, and the lambda
    // keeps the pointer it finds.
    if (!QTest::qWaitFor([&] { return (dialog = ui::shownTopLevel<kit::FormDialog>(name)); }, 5000))
        return false;
    // A QHash has no set order, so no value may depend on another being filled first. A name that
    // is neither a plain field nor a date field fails before anything is saved.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (auto* f = dialog->findChild<kit::Field*>(it.key()))
            f->setText(it.value());
        else if (auto* d = dialog->findChild<kit::DateField*>(it.key()))
            d->setText(it.value());
        else
            return false;
    }
    // A refused save leaves the dialog visible; the wait below then runs out and the caller's
    // QVERIFY fails.
    dialog->save();
    return QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000);
}

} // namespace

class TestCarePanels final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row.
    void init() { testsupport::failOnWarnings(); }

    void panelsByPatient_data() {
        // Rows must stream their values in this column order and with these types. Qt Test stores
        // a bare literal such as "m" as a QString.
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QJsonArray>("modules");
        QTest::addColumn<QStringList>("shown");
        const QJsonArray all{"dental", "pregnancy", "vaccines"};
        QTest::newRow("child") << "m" << years(4) << all
                               << QStringList{"perioPanel", "vaccinesPanel"};
        QTest::newRow("adult woman")
            << "f" << years(29) << all << QStringList{"perioPanel", "pregnancyPanel"};
        QTest::newRow("man") << "m" << years(40) << all << QStringList{"perioPanel"};
        // Unknown facts work differently for the two panels: pregnancy still shows, vaccines does
        // not.
        QTest::newRow("no gender, no birth date")
            << ""
            << "" << all << QStringList{"perioPanel", "pregnancyPanel"};
        QTest::newRow("girl of 12") << "f" << years(12) << all
                                    << QStringList{"perioPanel", "pregnancyPanel", "vaccinesPanel"};
        // A boy of 4 gets the vaccines panel above, so at 3 the empty list is due to the missing
        // modules, not to age.
        QTest::newRow("a clinic without the modules")
            << "f" << years(3) << QJsonArray{} << QStringList{};
    }
    void panelsByPatient() {
        QFETCH(QString, gender);
        QFETCH(QString, birth);
        QFETCH(QJsonArray, modules);
        QFETCH(QStringList, shown);
        Workspace w(modules);
        QCOMPARE(panelsShown(w, w.patient(QStringLiteral("ملف"), gender, birth)), shown);
    }

    void receptionSeesNone() {
        // All modules are on and the child is young, so only the member's role can empty the list.
        Workspace w({"dental", "pregnancy", "vaccines"}, false);
        QCOMPARE(panelsShown(w, w.patient(QStringLiteral("ملف"), "f", years(5))), QStringList{});
    }

    // Registered from the period date, shown with its age and formula, then ended.
    void pregnancyThroughItsDialogs() {
        Workspace w;
        const Row p = w.patient(QStringLiteral("سلمى"), "f", years(30));
        // Must be declared before the panel: the panel then goes first and leaves its parent,
        // where the other order would have the window delete an object on the stack.
        QWidget window;
        PregnancyPanel panel(*w.clinic, p, &window);
        window.resize(700, 400);
        window.show();
        QPushButton* add = nullptr;
        QTRY_VERIFY((add = panel.findChild<QPushButton*>("newPregnancy")));
        QCOMPARE(panel.findChild<QLabel*>("pregnancyNote")->text(), QStringLiteral("لا حمل مسجّل."));
        add->click();
        // 140 days are exactly 20 weeks (20 × 7), hence the "20 weeks and 0 days" expected below.
        const QString lmp = QDate::currentDate().addDays(-140).toString(Qt::ISODate);
        QVERIFY(fillAndSave("pregnancyDialog", {{"lmp", lmp},
                                                {"gravida", "2"},
                                                {"para", "1"},
                                                {"living", "1"},
                                                {"rh", "+"},
                                                {"risks", QStringLiteral("سكري حملي")}}));
        kit::StatCard* age = nullptr;
        QTRY_VERIFY((age = panel.findChild<kit::StatCard*>("gestationalAge")));
        QCOMPARE(age->value(), QStringLiteral("20 أسبوع و 0 يوم"));
        // Nothing was entered for A, and it shows as 0.
        QVERIFY(panel.findChild<QLabel*>("obstetricFormula")
                    ->text()
                    .contains(QStringLiteral("G2 P1 A0 L1 · Rh +")));
        QCOMPARE(panel.findChild<QLabel*>("pregnancyRisks")->text(),
                 QStringLiteral("عوامل خطورة: سكري حملي"));
        panel.findChild<QPushButton*>("endPregnancy")->click();
        // Only the outcome is filled; the end date is left as the dialog has it and comes out as
        // today in the note.
        QVERIFY(fillAndSave("endPregnancyDialog", {{"outcome", QStringLiteral("ولادة طبيعية")}}));
        QLabel* note = nullptr;
        QTRY_VERIFY((note = panel.findChild<QLabel*>("pregnancyNote")));
        QCOMPARE(note->text(), QStringLiteral("آخر حمل انتهى ") +
                                   QDate::currentDate().toString("yyyy/MM/dd") +
                                   QStringLiteral(" — ولادة طبيعية."));
    }

    // Neither date: the dialog says so and stays open with nothing saved.
    void pregnancyWithoutADate() {
        Workspace w;
        const Row p = w.patient(QStringLiteral("سلمى"), "f", years(30));
        QWidget window;
        PregnancyPanel panel(*w.clinic, p, &window);
        window.show();
        QPushButton* add = nullptr;
        QTRY_VERIFY((add = panel.findChild<QPushButton*>("newPregnancy")));
        add->click();
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = ui::shownTopLevel<kit::FormDialog>("pregnancyDialog")));
        // Saved by hand, because fillAndSave() counts a dialog that stays open as a failure.
        dialog->save();
        QTRY_COMPARE(dialog->error().value_or(QString()),
                     QStringLiteral("اكتب تاريخ آخر دورة أو موعد الولادة المتوقع."));
        QVERIFY(dialog->isVisible());
        // Asks the stored data too, since the message alone would not prove that nothing was
        // written.
        QVERIFY(!Pregnancy::current(*w.clinic, p.value("id").toString()));
        dialog->reject();
    }

    // The rows of a child's schedule, and a dose recorded from its row.
    void vaccinationsRecordADose() {
        Workspace w;
        // At two months and twenty days some doses are late and others not: entries 0 and 3 are
        // marked in the danger colour, entry 6 is faint. Another age would shift these
        // expectations.
        const QDate birth = QDate::currentDate().addMonths(-2).addDays(-20);
        const Row child = w.patient(QStringLiteral("تالا"), "f", birth.toString(Qt::ISODate));
        VaccinesPanel panel(*w.clinic, child);
        panel.resize(700, 1200);
        panel.show();
        // Waits for the rows before they are indexed; the positions used below rely on this
        // schedule and its order.
        QTRY_COMPARE(panel.list()->rows().size(), 21);
        const QStringList subs = ui::entrySubs(panel.list());
        QVERIFY2(subs.at(0).endsWith(QStringLiteral(" — متأخر")), qPrintable(subs.at(0)));
        QCOMPARE(panel.list()->list()->entries().at(0).subColor, theme::danger);
        QCOMPARE(panel.list()->list()->entries().at(3).iconColor, theme::danger);
        QCOMPARE(panel.list()->list()->entries().at(6).iconColor, theme::faint);
        ui::clickEntry(panel.list(), 0);
        // The spaces around the lot number are deliberate input: the row must show it trimmed, as
        // B-2291.
        QVERIFY(fillAndSave("vaccineDialog", {{"lot", QStringLiteral(" B-2291 ")}}));
        QTRY_COMPARE(ui::entrySubs(panel.list()).at(0),
                     QStringLiteral("أُعطي ") + QDate::currentDate().toString("yyyy/MM/dd") +
                         QStringLiteral(" · رقم الطبخة B-2291"));
        QCOMPARE(panel.list()->list()->entries().at(0).iconColor, theme::success);
        // A recorded dose can no longer be tapped, so its row does not offer it a second time.
        QVERIFY(!panel.list()->list()->entries().at(0).tappable);
    }

    void vaccinationsWithoutBirthDate() {
        Workspace w;
        const Row child = w.patient(QStringLiteral("تالا"), "f", "");
        // With a dose already on file, the hint below must come from the missing birth date and
        // not from an empty record.
        w.clinic->db().insert("cl_vaccinations", {{"patient_id", child.value("id")},
                                                  {"code", "bcg"},
                                                  {"given_on", "2024-01-01"},
                                                  {"lot", ""}});
        VaccinesPanel panel(*w.clinic, child);
        // Without a birth date there is no list at all: list() is null, not empty.
        QVERIFY(!panel.list());
        QCOMPARE(
            panel.findChild<QLabel*>("vaccinesHint")->text(),
            QStringLiteral("أضف تاريخ ميلاد الطفل ليظهر جدول اللقاحات (الجدول الوطني السوري)."));
    }

    // A perio chart's row: its date, its kind as a tag and the facts of its summary.
    void perioRows() {
        Workspace w;
        const Row p = w.patient(QStringLiteral("منى"), "f", years(30));
        // Written straight to the table. No teeth are recorded, so the facts in the row can only
        // come from the stored summary.
        w.clinic->db().insert("cl_perio_charts",
                              {{"patient_id", p.value("id")},
                               {"kind", "initial"},
                               {"examined_on", "2025-02-03"},
                               {"teeth", "{}"},
                               {"summary", R"({"pd": 2.5, "bop": 30, "plaque": 10})"}});
        PerioPanel panel(*w.clinic, p);
        panel.show();
        QTRY_COMPARE(ui::entryTitles(panel.list()), QStringList{"2025/02/03"});
        QCOMPARE(panel.list()->list()->entries().at(0).tag, QStringLiteral("فحص أولي"));
        // The summary has no value for the last fact, depths of 6 mm or more, and the row shows a
        // dash for it, not 0.
        QCOMPARE(ui::entrySubs(panel.list()),
                 QStringList{QStringLiteral("العمق 2.5 ملم · النزف 30% · البلاك 10% · ≥6 ملم —")});
    }
};

// Supplies main() with its application object. The moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestCarePanels)
#include "tst_care.moc"
