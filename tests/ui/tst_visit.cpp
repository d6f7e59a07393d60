// The visit screen on a real clinic: vitals typed in Arabic-Indic digits, a chosen drug
// suggestion, Ctrl+S with its toast, lines without a name, the follow-up date and finishing.
#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/visit/rx_row.h"
#include "clinic/ui/visit/visit_screen.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/drug_search.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"
#include "pdf_reader.h"
#include "ui_support.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Reads one column as text so that rows can be compared with QString literals. The key goes
// through QLatin1String, so column names have to stay within Latin-1.
QString s(const Row& r, const char* key) {
    return util::s(r.value(QLatin1String(key)));
}

// Puts one drug in the list that the name field searches. An id used twice replaces the earlier
// row. The form column is "cap" for every drug, whatever label is passed, so only form_label
// differs between them.
void putDrug(LocalDb& db, const QString& id, const QString& name, const QString& strength,
             const QString& form, const QString& generic = {}) {
    // The search text is computed from the name, the generic name and the form label, and has to
    // be stored with the row because this insert bypasses any other way of adding a drug. The
    // strength is not part of it.
    const QVariantMap entry{{"name", name}, {"generic_name", generic}, {"form_label", form}};
    db.exec("INSERT OR REPLACE INTO drugs (id, name, generic_name, strength, form, form_label, "
            "search) VALUES (?,?,?,?,?,?,?)",
            {id, name, generic, strength, "cap", form, DrugSearch::searchOf(entry)});
}

// The shown text of the line's allergy warning, or an empty text when none shows.
QString warningOn(const RxRow* row) {
    const auto* box = row->findChild<QWidget*>("rxAllergy");
    // isVisibleTo(row) asks whether the box would show if the row did, so the answer does not
    // depend on scrolling or on the window being up.
    if (!box || !box->isVisibleTo(row)) return {};
    QString text = row->findChild<QLabel*>("rxAllergyText")->text();
    // U+2068 and U+2069 are invisible marks that isolate mixed-direction text. Left in, they would
    // make a comparison with a plain literal fail although both look the same.
    text.remove(QChar(0x2068));
    text.remove(QChar(0x2069));
    return text;
}

} // namespace

// Drives the real visit screen with simulated keys and clicks, then checks both the widgets and
// the database rows. init() builds a new desk, clinic and window stack for each test, so no test
// depends on rows or screens left by another.
class TestVisit final : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::TestDesk> m_desk;
    // Built on the desk, and the screens in the stack are built on it in turn. Member order
    // therefore matches the order of construction, and cleanup() goes the other way.
    std::unique_ptr<Clinic> m_clinic;
    std::unique_ptr<NavStack> m_stack;
    ClinicSample m_sample;
    // Ids of one open visit from the sample, its appointment and its patient, set again by init()
    // for each test.
    QString m_visit, m_appt, m_patient;

    // Pushes a new screen for the visit and waits until the window is exposed. It returns null if
    // that never happens, because QVERIFY cannot be used in a function that returns a value.
    // Callers check the pointer first.
    VisitScreen* open(const QString& visitId) {
        auto* screen = new VisitScreen(*m_clinic, visitId);
        m_stack->push(screen);
        m_stack->show();
        m_stack->activateWindow();
        // hasFocus() is true only inside the active window, so the focus checks need the stack to
        // be made active explicitly.
        QApplication::setActiveWindow(m_stack.get());
        if (!QTest::qWaitForWindowExposed(m_stack.get())) return nullptr;
        return screen;
    }
    // Reads the row from the database on each call, so it shows what was really saved. A missing
    // row becomes an empty one, and the comparison fails instead of dereferencing an empty
    // optional.
    Row visitRow() { return m_clinic->db().find("cl_visits", m_visit).value_or(Row{}); }
    // For single-line fields only; the complaint is reached through textArea().
    QLineEdit* lineOf(VisitScreen* screen, const QString& key) {
        return screen->field(key)->lineEdit();
    }

private Q_SLOTS:
    void initTestCase() { theme::applyDeskTheme(*qApp); }

    // Qt Test runs this before each test. The ids can be read only after the sample is seeded, and
    // the stack starts with no visit screen open.
    void init() {
        testsupport::failOnWarnings();
        m_desk = std::make_unique<ui::TestDesk>();
        m_desk->signIn(m_desk->owner);
        m_clinic = std::make_unique<Clinic>(**m_desk);
        m_sample = seedClinicSample(*m_clinic);
        // The sample has to contain an open visit with an appointment, since the result is
        // dereferenced without a check.
        const Row inRoom = *m_clinic->db().one(
            "SELECT * FROM cl_visits WHERE status = 'open' AND appointment_id IS NOT NULL");
        m_visit = s(inRoom, "id");
        m_appt = s(inRoom, "appointment_id");
        m_patient = s(inRoom, "patient_id");
        LocalDb& db = m_clinic->db();
        // The names are chosen for their prefixes: "Am" fits the first two and "aug" only the
        // third. Another drug beginning with "Am" would change the counts expected below.
        putDrug(db, "d1", "Amoxil", "500 mg", "كبسولات");
        putDrug(db, "d2", "Amoxicillin", "250 mg", "شراب");
        putDrug(db, "d3", "Augmentin", "1 g", "أقراص");
        m_stack = std::make_unique<NavStack>();
        m_stack->resize(1366, 820);
        // A blank bottom page gives a finished visit something to return to: the depth is 2 with a
        // screen open and 1 after it closes.
        m_stack->addWidget(new QWidget);
    }
    // Each object goes before the one it was built on: the stack with its screens, then the
    // clinic, then the desk.
    void cleanup() {
        m_stack.reset();
        m_clinic.reset();
        m_desk.reset();
    }

    void vitalsTypedInArabicIndicDigitsAreStoredLatin() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        QLineEdit* sys = lineOf(screen, "bp_sys");
        sys->setFocus();
        ui::type(sys, "١٢٠");
        QCOMPARE(sys->text(), QString("120"));
        // The decimal mark here is the Arabic one, U+066B, and has to be stored as a point: 37.5.
        ui::type(lineOf(screen, "temp"), "٣٧٫٥");
        // These are the extended digits used for Persian and Urdu, a different Unicode range from
        // the two fields above.
        ui::type(lineOf(screen, "spo2"), "۹۸");
        // Ctrl+S from the field in use saves and says so.
        QTest::keyClick(sys, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ui::toastText(m_stack.get()), QString("تم الحفظ."));
        const QJsonObject vitals =
            QJsonDocument::fromJson(s(visitRow(), "vitals").toUtf8()).object();
        // Compares the whole object, so a vital that was not typed must be absent rather than
        // stored empty, and the values must be strings, not numbers.
        QCOMPARE(vitals, (QJsonObject{{"bp_sys", "120"}, {"temp", "37.5"}, {"spo2", "98"}}));
        QCOMPARE(sys->text(), QString("120"));
        QCOMPARE(m_stack->currentWidget(), screen);
    }

    void aChosenSuggestionFillsTheLine() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        // The counts below start from zero, so the sample visit must have no prescription lines.
        QVERIFY(screen->lines().isEmpty());
        auto* add = screen->findChild<QPushButton*>("addDrug");
        QVERIFY(add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(screen->lines().size(), 1);
        // The button is offered only while there are no lines; further lines in this test come
        // from addLine().
        QVERIFY(!add->isVisible());
        RxRow* row = screen->lines().first();
        QTRY_VERIFY(row->nameEdit()->hasFocus());

        // One letter is too short to search: "A" gives nothing, and "Am" gives two drugs.
        ui::type(row->nameEdit(), "A");
        QVERIFY(row->suggestions().isEmpty());
        QVERIFY(!row->findChild<QWidget*>("drugSuggestions")->isVisible());
        ui::type(row->nameEdit(), "m");
        QCOMPARE(row->suggestions().size(), 2);
        const auto entries = row->findChildren<QAbstractButton*>("drugSuggestion");
        QCOMPARE(entries.size(), 2);
        // Amoxicillin comes first although it was inserted second. An entry has two spaces before
        // the strength, while the chosen name gets one.
        QCOMPARE(entries[0]->text(), QString("Amoxicillin  250 mg"));
        QCOMPARE(entries[1]->text(), QString("Amoxil  500 mg"));
        // The list is brought into view under the line at the foot of the page.
        QTRY_VERIFY(!entries[1]->visibleRegion().isEmpty());
        QTest::mouseClick(entries[1], Qt::LeftButton);
        QCOMPARE(row->nameEdit()->text(), QString("Amoxil 500 mg"));
        // The filled name is long enough to search again, yet the list has to stay closed after a
        // choice.
        QVERIFY(row->suggestions().isEmpty());
        QVERIFY(row->nameEdit()->hasFocus());
        ui::type(row->doseEdit(), "1 capsule");
        ui::type(row->frequencyEdit(), "3/day");

        // A second line from the keyboard: Down and Enter choose; one left empty.
        screen->addLine();
        RxRow* second = screen->lines().at(1);
        ui::type(second->nameEdit(), "aug");
        QTest::keyClick(second->nameEdit(), Qt::Key_Down);
        QTest::keyClick(second->nameEdit(), Qt::Key_Return);
        QCOMPARE(second->nameEdit()->text(), QString("Augmentin 1 g"));
        screen->addLine();
        QCOMPARE(screen->lines().size(), 3);

        QTest::mouseClick(screen->findChild<QPushButton*>("saveVisit"), Qt::LeftButton);
        QCOMPARE(ui::toastText(m_stack.get()), QString("تم الحفظ."));
        // Ordering by sort makes the rows come back in the order of the lines on the screen.
        const Rows lines = m_clinic->db().q(
            "SELECT l.* FROM cl_prescription_lines l JOIN cl_prescriptions p ON p.id = "
            "l.prescription_id WHERE p.visit_id = ? ORDER BY sort",
            {m_visit});
        // Three lines were on the screen, but the one without a name is not stored.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(s(lines[0], "drug_id"), QString("d1"));
        QCOMPARE(s(lines[0], "name"), QString("Amoxil 500 mg"));
        QCOMPARE(s(lines[0], "strength"), QString("500 mg"));
        // The stored form is the drug's form column, not the Arabic label.
        QCOMPARE(s(lines[0], "form"), QString("cap"));
        QCOMPARE(s(lines[0], "dose"), QString("1 capsule"));
        QCOMPARE(s(lines[0], "frequency"), QString("3/day"));
        QCOMPARE(s(lines[1], "drug_id"), QString("d3"));
        // The unnamed line was dropped from the screen too.
        QCOMPARE(screen->lines().size(), 2);

        // Editing a chosen name makes it free text again.
        RxRow* first = screen->lines().first();
        first->nameEdit()->setFocus();
        // Moves the cursor to the end without selecting, so the "x" is appended and the name
        // becomes "Amoxil 500 mgx".
        first->nameEdit()->end(false);
        ui::type(first->nameEdit(), "x");
        QTest::keyClick(first->nameEdit(), Qt::Key_S, Qt::ControlModifier);
        // A null drug_id shows that the edit cut the link to d1, not just that the text changed.
        QVERIFY(
            m_clinic->db()
                .one("SELECT drug_id FROM cl_prescription_lines WHERE name = ?", {"Amoxil 500 mgx"})
                ->value("drug_id")
                .isNull());

        // Removing a line keeps the other's text.
        QTest::mouseClick(first->removeButton(), Qt::LeftButton);
        QCOMPARE(screen->lines().size(), 1);
        QCOMPARE(screen->lines().first()->nameEdit()->text(), QString("Augmentin 1 g"));
    }

    // A drug whose ingredient belongs to a class the patient is allergic to warns on its
    // line; saving asks once, deliberately, naming the drug, and writes only when confirmed.
    void anAllergyWarnsOnTheLineAndSavingAsksOnce() {
        m_clinic->savePatient({{"allergies", "البنسلين"}}, m_patient);
        // The brand name does not name a penicillin, so the warning has to come from the generic
        // name of the chosen drug.
        putDrug(m_clinic->db(), "d4", "Amoclav", "625 mg", "أقراص",
                "Amoxicillin + Clavulanic acid");
        putDrug(m_clinic->db(), "d5", "Panadol", "500 mg", "أقراص", "Paracetamol");
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        const QString expected = "⚠ تحسس مسجّل: البنسلين — أموكسيسيلين من البنسلينات";

        RxRow* row = screen->addLine();
        ui::type(row->nameEdit(), "amoc");
        // "amoc" is only typed text so far; the warning appears once the suggestion is chosen.
        QCOMPARE(warningOn(row), QString());
        QTest::keyClick(row->nameEdit(), Qt::Key_Down);
        QTest::keyClick(row->nameEdit(), Qt::Key_Return);
        QCOMPARE(row->nameEdit()->text(), QString("Amoclav 625 mg"));
        QCOMPARE(warningOn(row), expected);
        // A drug of no recorded allergy says nothing; one typed in Arabic is checked as typed.
        RxRow* panadol = screen->addLine();
        ui::type(panadol->nameEdit(), "pana");
        QTest::keyClick(panadol->nameEdit(), Qt::Key_Down);
        QTest::keyClick(panadol->nameEdit(), Qt::Key_Return);
        QCOMPARE(warningOn(panadol), QString());
        RxRow* typed = screen->addLine();
        ui::type(typed->nameEdit(), "أمبيسيلين");
        QCOMPARE(warningOn(typed), QString("⚠ تحسس مسجّل: البنسلين — أمبيسيلين من البنسلينات"));
        // Leaves two lines, Amoclav and Panadol, which is why two rows are expected after the
        // confirmed save.
        QTest::mouseClick(typed->removeButton(), Qt::LeftButton);

        // Counts the visit's stored lines. scalar() gives a number compared as a double, hence 0.0
        // and 2.0.
        const auto stored = [this] {
            return m_clinic->db().scalar(
                "SELECT COUNT(*) FROM cl_prescription_lines l JOIN cl_prescriptions p ON p.id = "
                "l.prescription_id WHERE p.visit_id = ?",
                {m_visit});
        };
        // Looks the dialog up anew on each call, so waiting for it to appear or to go never relies
        // on an old pointer.
        const auto question = [] { return ui::shownTopLevel<QDialog>("confirmDialog"); };
        const auto questionText = [](QDialog* d) {
            QStringList texts;
            for (auto* l : d->findChildren<QLabel*>())
                texts << l->text();
            return texts.join('\n');
        };

        // Refused: nothing is written, and the line with the warning has the focus.
        QTest::mouseClick(screen->findChild<QPushButton*>("saveVisit"), Qt::LeftButton);
        QTRY_VERIFY(question());
        QVERIFY(questionText(question()).contains("Amoclav 625 mg"));
        QVERIFY(questionText(question()).contains(expected));
        QVERIFY(!questionText(question()).contains("Panadol"));
        // The safe answer is the one Enter gives.
        QTest::keyClick(question(), Qt::Key_Return);
        QTRY_VERIFY(!question());
        // Refusing holds back the whole save, including the Panadol line that had no warning.
        QCOMPARE(stored(), 0.0);
        // focusWidget() names the widget that holds the focus within the window even while the
        // window is inactive; hasFocus() can be checked only after activation below.
        QTRY_COMPARE(m_stack->focusWidget(), row->nameEdit());
        // (The headless platform has no window manager to give the window back its keys.)
        m_stack->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_stack.get()));
        QVERIFY(row->nameEdit()->hasFocus());

        // Confirmed: written, the warning still on the line.
        QTest::keyClick(row->nameEdit(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(question());
        QTest::mouseClick(question()->findChild<QPushButton*>("confirmOk"), Qt::LeftButton);
        QTRY_COMPARE(ui::toastText(m_stack.get()), QString("تم الحفظ."));
        QCOMPARE(stored(), 2.0);
        QCOMPARE(s(*m_clinic->db().one("SELECT drug_id FROM cl_prescription_lines WHERE name = ?",
                                       {"Amoclav 625 mg"}),
                   "drug_id"),
                 QString("d4"));
        QCOMPARE(warningOn(screen->lines().first()), expected);

        // Asked once: the next save of the same drugs goes through without a question.
        ui::type(screen->field("rx_notes")->lineEdit(), "x");
        // save() is a coroutine, and waitFor runs the event loop until it ends. A true result
        // means the visit was saved.
        QVERIFY(QCoro::waitFor(screen->save()));
        QVERIFY(!question());
        QCOMPARE(s(*m_clinic->db().one("SELECT notes FROM cl_prescriptions WHERE visit_id = ?",
                                       {m_visit}),
                   "notes"),
                 QString("x"));

        // A visit opened again shows the warning on the stored line.
        VisitScreen* again = open(m_visit);
        QVERIFY(again);
        // This is a new screen that has only the saved data, so the warning cannot be left over
        // from typing.
        QCOMPARE(warningOn(again->lines().first()), expected);
    }

    void followUpTypedWithoutZerosIsStoredAsADate() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        QLineEdit* date = screen->followUpField()->lineEdit();
        date->setFocus();
        ui::type(date, "2025/1/5");
        // Typing only turns the slashes into dashes; the zeros are added by the save, so 2025/1/5
        // becomes 2025-1-5 and then 2025-01-05.
        QCOMPARE(date->text(), QString("2025-1-5"));
        QVERIFY(QCoro::waitFor(screen->save()));
        QCOMPARE(s(visitRow(), "follow_up_on"), QString("2025-01-05"));
        QCOMPARE(date->text(), QString("2025-01-05"));
    }

    void finishingClosesTheVisitTheAppointmentAndTheScreen() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        QCOMPARE(m_stack->depth(), 2);
        auto* complaint = screen->field("complaint")->textArea();
        // Selecting everything makes the typed text replace any complaint the sample visit already
        // has.
        complaint->selectAll();
        ui::type(complaint, "صداع");
        auto* finish = screen->findChild<QPushButton*>("finishVisit");
        QVERIFY(finish && finish->isVisible());
        QTest::mouseClick(finish, Qt::LeftButton);
        QCOMPARE(ui::toastText(m_stack.get()), QString("انتهت المعاينة وحُفظ الملف."));
        // The finished screen leaves the stack, so the checks after this read the database and not
        // the old screen pointer.
        QTRY_COMPARE(m_stack->depth(), 1);
        const Row v = visitRow();
        QCOMPARE(s(v, "status"), QString("done"));
        QCOMPARE(s(v, "complaint"), QString("صداع"));
        QCOMPARE(s(*m_clinic->db().find("cl_appointments", m_appt), "status"), QString("done"));
        // The patient's last visit takes the time the visit started, not the time it was finished.
        QCOMPARE(s(*m_clinic->db().find("cl_patients", m_patient), "last_visit_at"),
                 s(v, "started_at"));

        // Opened again, the finished visit offers no finish and does not grab the focus.
        VisitScreen* again = open(m_visit);
        QVERIFY(again);
        // The button must not exist at all, which is stricter than being hidden.
        QVERIFY(!again->findChild<QPushButton*>("finishVisit"));
        QVERIFY(!again->field("complaint")->textArea()->hasFocus());
        QCOMPARE(again->field("complaint")->text(), QString("صداع"));
    }

    void anOpenVisitWithoutComplaintFocusesItAndListsTheEarlierVisits() {
        const QString patient = m_sample.patients.at(20);
        const QString earlier = m_clinic->startVisit(patient);
        // The start is set to a past date so that this visit clearly precedes the one started
        // next.
        m_clinic->saveVisit(earlier, {{"diagnosis", "التهاب لوزات"},
                                      {"complaint", "ألم بلع"},
                                      {"vitals", R"({"bp_sys":"120","bp_dia":"80"})"},
                                      {"started_at", "2024-05-02 08:00:00"}});
        m_clinic->finishVisit(earlier);
        const QString visit = m_clinic->startVisit(patient);
        VisitScreen* screen = open(visit);
        QVERIFY(screen);
        QTRY_VERIFY(screen->field("complaint")->textArea()->hasFocus());
        auto* entry = screen->findChild<QPushButton*>("previousVisit");
        QVERIFY(entry);
        // The entry is named by the diagnosis, although the visit has a complaint too.
        QCOMPARE(entry->accessibleName(), QString("التهاب لوزات"));
        QVERIFY(!screen->findChild<QLabel*>("firstVisit"));
        QTest::mouseClick(entry, Qt::LeftButton);
        bool shown = false;
        // The two stored pressures have to appear joined as 120/80 in a label that is visible
        // after the click.
        for (auto* l : screen->findChildren<QLabel*>())
            shown = shown || (l->isVisible() && l->text() == "الضغط 120/80");
        QVERIFY(shown);

        // The first visit of a patient says so.
        VisitScreen* first = open(m_clinic->startVisit(m_sample.patients.at(21)));
        QVERIFY(first);
        QVERIFY(first->findChild<QLabel*>("firstVisit"));
    }

    // An invoice opened from the visit screen is the visit's and its appointment's.
    // "حفظ PDF" saves the visit, then writes the prescription's PDF where the user says: the
    // drug typed a moment ago is in it, and the screen says the file was written.
    void thePrescriptionSavesAsPdf() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        screen->addLine();
        RxRow* row = screen->lines().first();
        // Typed in full with no suggestion chosen, so the PDF is checked with a free-text line.
        ui::type(row->nameEdit(), "Augmentin 1 g");
        QTest::mouseClick(screen->findChild<QPushButton*>("savePrescriptionPdf"), Qt::LeftButton);
        QFileDialog* files = nullptr;
        // The assignment inside the macro repeats the search until the dialog exists and keeps the
        // pointer for the steps below.
        QTRY_VERIFY((files = m_stack->window()->findChild<QFileDialog*>("pdfDialog")));
        // A new temporary folder starts empty, so the file's existence proves that this test wrote
        // it. The folder is deleted when the test ends.
        QTemporaryDir folder;
        const QString path = folder.filePath("rx.pdf");
        files->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog. The cast lets the test call
        // it, and the virtual call still runs the file dialog's own version.
        static_cast<QDialog*>(files)->accept();
        QTRY_VERIFY(QFile::exists(path));
        QCOMPARE(ui::toastText(m_stack.get()), QString("حُفظ الملف."));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ui::PdfReader pdf(file.readAll());
        QVERIFY(pdf.ok());
        QVERIFY2(pdf.plain().contains(QStringLiteral("Augmentin")), qPrintable(pdf.plain()));
        // Save was never pressed, so this single prescription row comes from the PDF button.
        QCOMPARE(m_clinic->db().scalar("SELECT COUNT(*) FROM cl_prescriptions WHERE visit_id = ?",
                                       {m_visit}),
                 1.0);
    }

    void anInvoiceFromTheVisitKeepsTheVisit() {
        VisitScreen* screen = open(m_visit);
        QVERIFY(screen);
        QTest::mouseClick(screen->findChild<QPushButton*>("invoice"), Qt::LeftButton);
        QTRY_VERIFY(m_stack->findChild<kit::FormDialog*>("chargeDialog"));
        auto* dialog = m_stack->findChild<kit::FormDialog*>("chargeDialog");
        // Counted before the dialog saves, so invoices already in the sample do not matter.
        const double before = m_clinic->db().scalar("SELECT COUNT(*) FROM cl_invoices");
        QTest::mouseClick(dialog->findChild<QPushButton*>("service_" + m_sample.services.first()),
                          Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(m_clinic->db().scalar("SELECT COUNT(*) FROM cl_invoices"), before + 1);
        // The highest number is taken to be the invoice just created.
        const Row invoice =
            *m_clinic->db().one("SELECT * FROM cl_invoices ORDER BY number DESC LIMIT 1");
        QCOMPARE(s(invoice, "visit_id"), m_visit);
        QCOMPARE(s(invoice, "appointment_id"), m_appt);
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVisit)
#include "tst_visit.moc"
