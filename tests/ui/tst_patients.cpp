// The patients' screens driven as the front desk uses them: the patient editor's checks and
// the age rule through the real dialog, a new patient made from the picker and handed back at
// once, the list's search as it is typed, the patient's file for a doctor and for a
// receptionist (actions, panels, balance, account order, module panels), and the services
// list with its dialog.
#include "ui_support.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/testing/clinic_sample.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/patients/patient_panels.h"
#include "clinic/ui/patients/patient_screen.h"
#include "clinic/ui/patients/patients.h"
#include "clinic/ui/services/services.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/entry_list.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Runs `task` to its end in the background and leaves its answer in `out`.
template <class T> QCoro::Task<void> into(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Finds a descendant by type and object name together, so a child of another class under that name
// counts as missing. A miss logs the name and returns null, which tells the log which widget was
// wanted before a caller dereferences the result.
template <class W> W* childNamed(QWidget* parent, const QString& name) {
    W* w = parent->findChild<W*>(name);
    if (!w) qWarning("no child named %s", qPrintable(name));
    return w;
}

// Collects the text of the labels under `root` that nothing below `root` hides. isVisibleTo()
// rather than isVisible() lets this work on a screen that was built but not shown in a window, as
// in emptyFileAndMissingFile(). `root` must not be null.
QStringList texts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

// Keeps the list's own order, so comparing the result with a QStringList checks the sequence of
// the entries as well as their presence.
QStringList titles(const kit::EntryList* list) {
    QStringList out;
    for (const kit::Entry& e : list->entries())
        out << e.title;
    return out;
}

// A fresh desk with a signed-in user and a clinic on top of it, built anew by each test so that
// counts and file numbers start from nothing. `clinic` is built from `d` and declared after it, so
// it is destroyed first.
struct Fixture {
    ui::TestDesk d;
    std::unique_ptr<Clinic> clinic;
    // The user is signed in before the clinic is made. A role other than "manager" or "reception"
    // falls through to the owner, so a misspelt role in a data row would run with the owner's
    // rights.
    explicit Fixture(const QString& role = QStringLiteral("owner")) {
        d.signIn(role == QLatin1String("manager")     ? d.manager
                 : role == QLatin1String("reception") ? d.reception
                                                      : d.owner);
        clinic = std::make_unique<Clinic>(*d);
    }
    // Dereferences the lookup directly, so the id must belong to a stored patient. The row is read
    // at the time of the call; call it again after a save to see new values.
    Row patient(const QString& id) const { return *clinic->db().find("cl_patients", id); }
};

// A screen inside a module stack of an active window at the screenshot size, as the shell
// shows a module.
struct Shown {
    NavStack stack;
    // The window becomes active around an empty placeholder first, and the screen is pushed
    // afterwards, so a screen that takes the focus when it appears does so in an active window.
    // Removing the placeholder before the push makes the screen the bottom of the stack: depth 1
    // is the screen itself, depth 2 means it opened another.
    explicit Shown(QWidget* screen) {
        stack.addWidget(new QWidget);
        stack.resize(1366, 820);
        stack.show();
        stack.activateWindow();
        if (!QTest::qWaitForWindowActive(&stack)) qWarning("the screen's window is not active");
        delete stack.widget(0);
        stack.push(screen);
    }
};

} // namespace

// The dialogs are coroutines: a test starts one through into(), drives the widgets while it is
// suspended, and then waits for the local optional to fill. Results are read back from the
// database as well as from the screen. QTRY_ macros run the event loop between attempts, which is
// what lets dialogs open and live views load.
class TestPatients final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class. The theme has to be in place before a screen is built, since
    // several tests compare cell and card colours with the theme's, and the right-to-left
    // direction matches the Arabic texts.
    void initTestCase() {
        theme::applyDeskTheme(*qApp);
        QApplication::setLayoutDirection(Qt::RightToLeft);
    }
    // Qt Test calls this before each test function and again before each data row, unlike
    // initTestCase().
    void init() { testsupport::failOnWarnings(); }
    // Runs after each row, failed ones included. A failed check returns from the test at once and
    // can leave a dialog open, which shownTopLevel() could then find in the next test under the
    // same object name.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        // Deferred deletions normally wait for an event loop to come round, so they are carried
        // out here explicitly; otherwise closed widgets could live on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- the patient editor --------------------------------------------------------------

    void editorChecksAndAges_data() {
        // A row with an `error` expects a refusal and leaves `stored` empty; a row without one
        // expects a saved patient with `stored` as the birth date.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<QString>("error");  // empty: saved
        QTest::addColumn<QString>("stored"); // birth_date when saved
        // An age is stored as the first of January of the year that many years back, so the
        // expected text moves with the calendar: in a year Y, 34 gives (Y - 34)-01-01.
        const QString year34 = QString::number(QDate::currentDate().year() - 34);
        const QString refused =
            QStringLiteral("اكتب تاريخ الميلاد هكذا 1990-05-14، أو العمر بالسنوات.");
        QTest::newRow("age") << "سلمى منصور"
                             << "34"
                             << "" << year34 + "-01-01";
        // The same age in other digits has to end in the same stored date as the row above.
        QTest::newRow("age in Arabic-Indic digits") << "سلمى منصور"
                                                    << "٣٤"
                                                    << "" << year34 + "-01-01";
        // Slashes are accepted on input, but the stored form has dashes.
        QTest::newRow("slashed date") << "سلمى منصور"
                                      << "1990/05/14"
                                      << ""
                                      << "1990-05-14";
        // The birth date is optional: blank input is saved and reads back as empty text instead of
        // being refused.
        QTest::newRow("no birth") << "سلمى منصور"
                                  << ""
                                  << ""
                                  << "";
        // Two digits are taken as an age, but 1234 is neither an age nor a full date, so it gets
        // the same refusal as a wrong date.
        QTest::newRow("four digits are a date") << "سلمى منصور"
                                                << "1234" << refused << "";
        // Well formed, yet February has no 30th day: the format alone is not enough, the day must
        // exist in the calendar.
        QTest::newRow("no such day") << "سلمى منصور"
                                     << "1990-02-30" << refused << "";
        // Spaces alone count as no name. The age in this row is valid, so the name is the only
        // thing left to refuse.
        QTest::newRow("blank name") << "   "
                                    << "34"
                                    << "اكتب اسم المريض."
                                    << "";
    }
    // Fills in the real dialog and saves. A refused row must leave the dialog open, the answer
    // unset and the table empty; an accepted row is checked in the database.
    void editorChecksAndAges() {
        QFETCH(QString, name);
        QFETCH(QString, birth);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        Fixture f;
        QWidget window;
        window.show();
        // Two levels of optional: the outer one is filled when the dialog's coroutine has ended,
        // the inner one holds the saved id, or nothing when the user closed the dialog without
        // saving.
        std::optional<std::optional<QString>> answer;
        // The task runs at once up to its first suspension and carries on from the event loop, so
        // the returned object need not be kept. It writes to `answer` when it ends, so `answer`
        // has to outlive it.
        into(editPatient(&window, *f.clinic), &answer);
        kit::FormDialog* dialog = nullptr;
        // The assignment inside the check is intended: each attempt looks again and stores the
        // result, so `dialog` is set once the check passes.
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("مريض جديد"));
        ui::type(childNamed<kit::Field>(dialog, "patientName")->lineEdit(), name);
        ui::type(childNamed<kit::Field>(dialog, "patientBirth")->lineEdit(), birth);
        // Phone digits are typed in Arabic-Indic form in each row; the accepted rows expect them
        // stored as "0933 123", with the space kept.
        ui::type(childNamed<kit::Field>(dialog, "patientPhone")->lineEdit(), "٠٩٣٣ ١٢٣");
        QTest::mouseClick(childNamed<QPushButton>(dialog, "genderFemale"), Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // The refusal is shown inside the dialog, which stays open with the coroutine still
        // waiting; hence the missing answer and the zero count.
        if (!error.isEmpty()) {
            QTRY_COMPARE(dialog->error(), std::optional<QString>(error));
            QVERIFY(dialog->isVisible());
            QVERIFY(!answer);
            QCOMPARE(f.clinic->db().scalar("SELECT COUNT(*) FROM cl_patients"), 0.0);
            dialog->reject();
            // Rejecting ends the coroutine with an empty inner optional. Waiting for it here
            // matters because it refers to this function's locals, which go away on return.
            QTRY_VERIFY(answer.has_value());
            QVERIFY(!answer->has_value());
            return;
        }
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        // The first star unwraps "the dialog has ended", the second "something was saved"; both
        // were checked just above.
        const Row p = f.patient(**answer);
        QCOMPARE(util::s(p.value("name")), name.trimmed());
        QCOMPARE(util::s(p.value("birth_date")), stored);
        QCOMPARE(util::s(p.value("phone")), QStringLiteral("0933 123"));
        QCOMPARE(util::s(p.value("gender")), QStringLiteral("f"));
        // File numbers count up from 1, and this is the first patient of a new clinic.
        QCOMPARE(util::i(p.value("file_no")), qint64(1));
    }

    // Editing fills the fields from the row; a short stored birth date starts empty; the
    // chosen gender can be taken back; closing without saving answers nothing.
    void editorEditsTheRow() {
        Fixture f;
        // Saved straight through the clinic, which lets a birth date of just a year into the row;
        // the dialog refuses four digits, as editorChecksAndAges() shows.
        const QString id = f.clinic->savePatient(
            {{"name", "خالد العلي"}, {"birth_date", "1990"}, {"gender", "m"}, {"notes", "x"}});
        QWidget window;
        window.show();
        std::optional<std::optional<QString>> answer;
        into(editPatient(&window, *f.clinic, f.patient(id)), &answer);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("تعديل بيانات خالد العلي"));
        QCOMPARE(childNamed<kit::Field>(dialog, "patientName")->text(),
                 QStringLiteral("خالد العلي"));
        // The field starts empty instead of showing "1990", a text the dialog would refuse when
        // saved again.
        QCOMPARE(childNamed<kit::Field>(dialog, "patientBirth")->text(), QString());
        auto* male = childNamed<QPushButton>(dialog, "genderMale");
        QVERIFY(male->isChecked());
        // Clicking the chosen gender again clears it, leaving neither chosen; the saved row then
        // has an empty gender, where a plain pair of exclusive buttons would keep "m".
        QTest::mouseClick(male, Qt::LeftButton);
        QVERIFY(!male->isChecked());
        // The blanks around the word are there to be trimmed on saving.
        childNamed<kit::Field>(dialog, "patientAllergies")->setText(" البنسلين ");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(answer.has_value());
        // The same id comes back, so the row was updated and not copied. A dialog closed without
        // saving would compare as empty text and fail here.
        QCOMPARE(answer->value_or(QString()), id);
        const Row p = f.patient(id);
        QCOMPARE(util::s(p.value("gender")), QString());
        QCOMPARE(util::s(p.value("allergies")), QStringLiteral("البنسلين"));
        // Saving an existing patient keeps the file number; a new one would have been 2.
        QCOMPARE(util::i(p.value("file_no")), qint64(1));

        // Without the reset the wait after Escape would be satisfied at once by the answer of the
        // first dialog.
        answer.reset();
        into(editPatient(&window, *f.clinic, f.patient(id)), &answer);
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }

    // Enter in a one-line field saves the form, a refusal included; Enter in the notes (two
    // lines) is a new line, and on a focused button it saves nothing.
    void enterSavesTheEditor() {
        Fixture f;
        QWidget window;
        window.show();
        std::optional<std::optional<QString>> answer;
        into(editPatient(&window, *f.clinic), &answer);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        // Enter is handled according to the focus, and a widget has the keyboard focus only while
        // its window is active.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto* notes = childNamed<kit::Field>(dialog, "patientNotes")->textArea();
        // ui::type() adds to what the field holds, so "a", Return and "b" together give two lines.
        ui::type(notes, "a");
        QTest::keyClick(notes, Qt::Key_Return);
        ui::type(notes, "b");
        QCOMPARE(notes->toPlainText(), QStringLiteral("a\nb"));
        auto* female = childNamed<QPushButton>(dialog, "genderFemale");
        female->setFocus();
        QTest::keyClick(female, Qt::Key_Return);
        // The name is still blank at this point, and a save would be refused with an error. No
        // error therefore means that neither Return, in the notes or on the button, tried to save.
        QVERIFY(!dialog->error());

        QLineEdit* phone = childNamed<kit::Field>(dialog, "patientPhone")->lineEdit();
        ui::type(childNamed<kit::Field>(dialog, "patientName")->lineEdit(), "ريم");
        // Letters are not allowed in a phone number, so this save is refused although the name is
        // now given.
        ui::type(phone, "12ab");
        phone->setFocus();
        QTest::keyClick(phone, Qt::Key_Return);
        // value_or() turns "no error yet" into empty text, so the comparison can be repeated until
        // the refusal appears.
        QTRY_COMPARE(
            dialog->error().value_or(QString()),
            QStringLiteral("اكتب الهاتف بالأرقام؛ يُقبل معها + والمسافات والشرطات والأقواس فقط."));
        QVERIFY(dialog->isVisible());
        QVERIFY(!answer);

        // Typing adds to the present text, so the refused "12ab" has to be cleared first.
        phone->clear();
        ui::type(phone, "٠٩٣٣ 12-34");
        // The Enter key of the number pad is a different key code from Return and has to save as
        // well.
        QTest::keyClick(phone, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        const Row p = f.patient(**answer);
        QCOMPARE(util::s(p.value("name")), QStringLiteral("ريم"));
        // The digits are converted while the space and the dash stay as typed.
        QCOMPARE(util::s(p.value("phone")), QStringLiteral("0933 12-34"));
        QCOMPARE(util::s(p.value("notes")), QStringLiteral("a\nb"));
    }

    // ---- the picker ----------------------------------------------------------------------

    // A walk-in who has no file yet: the search finds nothing, "أضفه كمريض جديد" opens the
    // editor with the typed name, and the saved patient is handed back at once.
    void pickerMakesANewPatientAtOnce() {
        Fixture f;
        seedClinicSample(*f.clinic);
        QWidget window;
        window.show();
        // As with the editor, the outer optional says the picker has ended and the inner one holds
        // the chosen patient's row, or nothing.
        std::optional<std::optional<Row>> picked;
        into(pickPatient(&window, *f.clinic), &picked);
        QDialog* picker = nullptr;
        QTRY_VERIFY(picker = ui::shownTopLevel("patientPicker"));
        auto* search = childNamed<kit::SearchBox>(picker, "pickerSearch");
        // The picker puts the focus in the search by itself; the test waits for that and does not
        // set it.
        QTRY_VERIFY(search->hasFocus());
        // At most 60 files with an empty search (the sample has 50).
        auto* live = picker->findChild<kit::LiveBase*>();
        // The view is missing until the first load is done, and the short circuit keeps
        // findChild() from running on null.
        QTRY_VERIFY(live->view() && live->view()->findChild<kit::EntryList*>());
        QCOMPARE(live->view()->findChild<kit::EntryList*>()->count(), 50);

        ui::type(search, "وسيم الحايك");
        QPushButton* add = nullptr;
        // The button belongs to the result for a search with no match, so the loop keeps asking
        // the current view until that result has arrived.
        QTRY_VERIFY(live->view() &&
                    (add = live->view()->findChild<QPushButton*>("pickerAddMissing")));
        QVERIFY(texts(live->view()).contains(QStringLiteral("لا يوجد مريض بهذا الاسم")));
        QTest::mouseClick(add, Qt::LeftButton);
        kit::FormDialog* editor = nullptr;
        QTRY_VERIFY(editor = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        // The name typed in the search is carried over, so the new patient can be saved without
        // typing anything more.
        QCOMPARE(childNamed<kit::Field>(editor, "patientName")->text(),
                 QStringLiteral("وسيم الحايك"));
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(picked.has_value());
        QVERIFY(picked->has_value());
        QCOMPARE(util::s((*picked)->value("name")), QStringLiteral("وسيم الحايك"));
        // The sample holds files 1 to 50, so the next free number is 51.
        QCOMPARE(util::i((*picked)->value("file_no")), qint64(51));
        // The picker closes on its own after the editor has saved; no second choice is asked of
        // the user.
        QTRY_VERIFY(!ui::shownTopLevel("patientPicker"));
    }

    // Choosing a found patient with the keys: Down from the search, Enter on the row.
    void pickerChoosesWithKeys() {
        Fixture f;
        seedClinicSample(*f.clinic);
        QWidget window;
        window.show();
        std::optional<std::optional<Row>> picked;
        into(pickPatient(&window, *f.clinic), &picked);
        QDialog* picker = nullptr;
        QTRY_VERIFY(picker = ui::shownTopLevel("patientPicker"));
        auto* search = childNamed<kit::SearchBox>(picker, "pickerSearch");
        QTRY_VERIFY(search->hasFocus());
        // "12" matches by file number and also by part of a phone number, which gives more than
        // one row to move through.
        ui::type(search, "12");
        auto* live = picker->findChild<kit::LiveBase*>();
        kit::EntryList* list = nullptr;
        QTRY_VERIFY(live->view() && (list = live->view()->findChild<kit::EntryList*>()));
        // The test chooses the second row, so at least two are needed.
        QTRY_VERIFY(list->count() >= 2);
        QStringList badges;
        for (const kit::Entry& e : list->entries())
            badges << e.badge;
        // The file whose number was typed comes first, before the phones holding "12".
        QCOMPARE(badges.first(), QStringLiteral("12"));
        // The first Down leaves the search and lands on row 0, the second moves to row 1, and
        // Enter takes that row; its badge, read beforehand, must equal the file number handed
        // back.
        QTest::keyClick(search, Qt::Key_Down);
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(picked.has_value());
        QVERIFY(picked->has_value());
        QCOMPARE(QString::number(util::i((*picked)->value("file_no"))), badges.at(1));
        QTRY_VERIFY(!ui::shownTopLevel("patientPicker"));
    }

    // ---- the patients list ---------------------------------------------------------------

    void listSearchAsTyped_data() {
        // A row gives either a `name` to look for or a `file` number; the unused one stays empty
        // or 0 and switches its checks off.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name"); // every row's name holds it, when not empty
        QTest::addColumn<int>("file");     // this file is among the rows, when not 0
        QTest::newRow("a name") << "سلمى"
                                << "سلمى" << 0;
        // Typed with a final ya where the stored name has an alef maqsura. The search treats the
        // two letters as one, so both spellings find the same people.
        QTest::newRow("a folded name") << "سلمي"
                                       << "سلمى" << 0;
        QTest::newRow("a file number") << "12"
                                       << "" << 12;
        // Has to find the same file 12 as the row above, so the digits are converted before the
        // search.
        QTest::newRow("in Arabic-Indic digits") << "١٢"
                                                << "" << 12;
    }
    void listSearchAsTyped() {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(int, file);
        Fixture f;
        seedClinicSample(*f.clinic);
        Shown shown(new PatientsScreen(*f.clinic));
        auto* screen = shown.stack.currentWidget();
        auto* live = screen->findChild<kit::LiveBase*>();
        // Asks for the view at each use and gives null while there is none, or while it is
        // something other than a list; the callers test for that before using it.
        const auto list = [live] { return qobject_cast<kit::DataList*>(live->view()); };
        QTRY_VERIFY(list() && list()->rowCount() == 50);
        auto* search = childNamed<kit::SearchBox>(screen, "patientSearch");
        QTRY_VERIFY(search->hasFocus());
        ui::type(search, typed);
        // The whole sample is 50 rows, so fewer than 50 shows that the search has been applied,
        // and more than 0 that it found something.
        QTRY_VERIFY(list()->rowCount() < 50 && list()->rowCount() > 0);
        bool fileFound = false;
        for (const Row& r : list()->model()->rows()) {
            if (!name.isEmpty()) QVERIFY(util::s(r.value("name")).contains(name));
            fileFound = fileFound || util::i(r.value("file_no")) == file;
            // The "12" for the phones is written out because both file rows search for 12; a data
            // row with another number would need this text changed too.
            const bool matches = util::s(r.value("phone")).contains(QStringLiteral("12")) ||
                                 util::i(r.value("file_no")) == file;
            if (file) QVERIFY(matches);
        }
        QVERIFY(!file || fileFound);
        // A typed file number puts its file first.
        if (file) QCOMPARE(util::i(list()->model()->rows().first().value("file_no")), file);

        // Nothing found, then the search cleared again.
        search->clear();
        // Matches nobody in the sample, so the list must go down to no rows and say so in place of
        // them.
        ui::type(search, "zzzz");
        QTRY_COMPARE(list()->rowCount(), 0);
        QVERIFY(texts(list()).contains(QStringLiteral("لا نتائج")));
        search->clear();
        QTRY_COMPARE(list()->rowCount(), 50);
    }

    // The list's cells, the empty clinic, and a row opened with the keys.
    void listCellsAndOpening() {
        Fixture f;
        Shown shown(new PatientsScreen(*f.clinic));
        auto* screen = shown.stack.currentWidget();
        auto* live = screen->findChild<kit::LiveBase*>();
        const auto list = [live] { return qobject_cast<kit::DataList*>(live->view()); };
        // The clinic has no patients yet, so the list must invite the user to add the first one, a
        // different text from that of a search without results.
        QTRY_VERIFY(list());
        QVERIFY(texts(list()).contains(QStringLiteral("لا يوجد مرضى بعد")));
        QVERIFY(texts(list()).contains(QStringLiteral("أضف أول مريض لتفتح له ملفاً.")));

        // The sample is written while the screen is already open; the wait that follows passes
        // only if the list picks up the new rows by itself.
        const ClinicSample s = seedClinicSample(*f.clinic);
        QTRY_COMPARE(list()->rowCount(), 50);
        // Looks the row up by patient id, so the checks below do not depend on how the list is
        // sorted. The role defaults to the displayed text; an unknown id gives an invalid
        // QVariant.
        const auto cell = [&](const QString& id, int column, int role = Qt::DisplayRole) {
            const Rows& rows = list()->model()->rows();
            for (int r = 0; r < rows.size(); ++r)
                if (util::s(rows.at(r).value("id")) == id)
                    return list()->model()->index(r, column).data(role);
            return QVariant();
        };
        QCOMPARE(cell(s.owing, 0).toString(), QStringLiteral("1"));
        // An allergy is shown as a second line under the name; a patient without one has that line
        // empty.
        QCOMPARE(cell(s.owing, 1, kit::SubRole).toString(), QStringLiteral("تحسس: البنسلين"));
        QCOMPARE(cell(s.settled, 1, kit::SubRole).toString(), QString());
        // Column 5 holds what the patient owes: 95,000 here, in the warning colour.
        QCOMPARE(cell(s.owing, 5).toString(), Money::fmt(95000));
        QCOMPARE(cell(s.owing, 5, Qt::ForegroundRole).value<QColor>(), theme::warning);
        // Credit is not shown as a negative debt in this column but as a faint dash, as nothing is
        // owed.
        QCOMPARE(cell(s.inCredit, 5).toString(), QStringLiteral("—"));
        QCOMPARE(cell(s.inCredit, 5, Qt::ForegroundRole).value<QColor>(), theme::faint);
        QCOMPARE(cell(s.owing, 4).toString(), QStringLiteral("—"));

        auto* search = childNamed<kit::SearchBox>(screen, "patientSearch");
        ui::type(search, "12");
        QTRY_VERIFY(list()->rowCount() < 50);
        QTest::keyClick(search, Qt::Key_Down);
        // The keyboard focus goes to the table view inside the DataList, not to the DataList
        // itself, so the keys below are sent there as well.
        QTRY_VERIFY(list()->view()->hasFocus());
        // Noted before Return is pressed, to compare the opened file's title with the row that was
        // on top.
        const QString first = util::s(list()->model()->row(0).value("id"));
        QTest::keyClick(list()->view(), Qt::Key_Return);
        QTRY_COMPARE(shown.stack.depth(), 2);
        auto* opened = qobject_cast<PatientScreen*>(shown.stack.currentWidget());
        QVERIFY(opened);
        QTRY_VERIFY(opened->live()->view());
        QCOMPARE(qobject_cast<DeskPage*>(opened->live()->view())->title(),
                 util::s(f.patient(first).value("name")));
    }

    // "مريض جديد" on the list saves a new file and opens it; Esc goes back to the list.
    void newPatientOpensTheFile() {
        Fixture f;
        Shown shown(new PatientsScreen(*f.clinic));
        QWidget* screen = shown.stack.currentWidget();
        QTest::mouseClick(childNamed<QPushButton>(screen, "newPatient"), Qt::LeftButton);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("patientDialog"));
        // A name is enough to save a new patient; the other fields keep their empty start.
        childNamed<kit::Field>(dialog, "patientName")->setText("جود قباني");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(shown.stack.depth(), 2);
        auto* opened = qobject_cast<PatientScreen*>(shown.stack.currentWidget());
        QVERIFY(opened);
        QTRY_VERIFY(opened->live()->view());
        auto* page = qobject_cast<DeskPage*>(opened->live()->view());
        QCOMPARE(page->title(), QStringLiteral("جود قباني"));
        // The number stands between the Unicode characters "first strong isolate" and "pop
        // directional isolate", which keep its direction apart from the Arabic text around it.
        // They are part of the label's text, so the expected text has to contain them.
        QVERIFY(texts(page).contains(QStringLiteral("ملف ") + QChar(0x2068) + "1" + QChar(0x2069)));
        // The headless platform does not give the window back its activation when a dialog
        // closes, as a window manager does.
        shown.stack.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.stack));
        // isAncestorOf() answers false for null, so this waits both for some widget to have the
        // focus and for it to be inside the page. Escape is then sent to that widget, as a real
        // key press would be.
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE(shown.stack.depth(), 1);
    }

    // ---- the patient's file --------------------------------------------------------------

    void fileByRole_data() {
        // Both lists are compared in order, so moving a button or a panel on the page means
        // changing them here too.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("panels"); // the main column, top to bottom
        // The four actions shared by the roles; the medical report and starting a visit are added
        // for the owner and the manager.
        const QStringList front{"editPatient", "chargePatient", "patientPayment",
                                "bookAppointment"};
        QTest::newRow("owner") << "owner" << front + QStringList{"medicalReport", "startVisit"}
                               << QStringList{"visitsPanel", "accountPanel"};
        QTest::newRow("manager") << "manager" << front + QStringList{"medicalReport", "startVisit"}
                                 << QStringList{"visitsPanel", "accountPanel"};
        // The receptionist gets neither the medical actions nor the visits panel, just the account
        // in the main column.
        QTest::newRow("receptionist") << "reception" << front << QStringList{"accountPanel"};
    }
    void fileByRole() {
        QFETCH(QString, role);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, panels);
        Fixture f(role);
        const ClinicSample s = seedClinicSample(*f.clinic);
        // Patient 4 of the sample had a visit today.
        const QString id = s.patients.at(3);
        // Passing the id changes the existing file; the allergy is there to make the banner
        // appear.
        f.clinic->savePatient({{"allergies", "اللاتكس"}}, id);
        Shown shown(new PatientScreen(*f.clinic, id));
        auto* screen = qobject_cast<PatientScreen*>(shown.stack.currentWidget());
        QTRY_VERIFY(screen->live()->view());
        QWidget* page = screen->live()->view();

        // Picks the six known actions out of all the page's buttons. findChildren() returns hidden
        // widgets too, so the receptionist's page must not contain the medical buttons at all;
        // hiding them would fail the comparison.
        QStringList shownActions;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (QStringList{"editPatient", "chargePatient", "patientPayment", "bookAppointment",
                            "medicalReport", "startVisit"}
                    .contains(b->objectName()))
                shownActions << b->objectName();
        QCOMPARE(shownActions, actions);

        QWidget* main = page->findChild<QWidget*>("mainColumn");
        QStringList shownPanels;
        // Direct children only: a panel nested inside another would otherwise be counted as one of
        // the column's own.
        for (QWidget* w : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<kit::Panel*>(w)) shownPanels << w->objectName();
        QCOMPARE(shownPanels, panels);
        // The side column is everyone's.
        for (const char* name : {"balanceCard", "medicalPanel", "upcomingPanel"})
            QVERIFY(page->findChild<QWidget*>(name));
        QVERIFY(texts(page->findChild<QWidget*>("allergyBanner"))
                    .contains(QStringLiteral("تحسس: اللاتكس")));

        // The rest works on the visits list and the start button, which the receptionist's page
        // does not have.
        if (role == "reception") return;
        // The doctor's visits list opens a visit; "بدء معاينة" starts one and opens it.
        auto* visits = main->findChild<kit::EntryList*>();
        // findChild() without a name returns the first match, which is the visits list because the
        // visits panel stands above the account.
        QCOMPARE(visits->count(), 1);
        QCOMPARE(visits->entries().first().title, QStringLiteral("نخر عميق"));
        QCOMPARE(visits->entries().first().icon, QStringLiteral("check_circle"));
        QTest::mouseClick(visits, Qt::LeftButton, {}, visits->rowRect(0).center());
        QTRY_COMPARE(shown.stack.depth(), 2);
        // Back to depth 1, so that the next wait for depth 2 can be met only by the visit that is
        // about to start.
        shown.stack.pop();
        QTest::mouseClick(page->findChild<QPushButton*>("startVisit"), Qt::LeftButton);
        QTRY_COMPARE(shown.stack.depth(), 2);
        // Counts this patient's open visits alone, so the earlier visit listed above does not
        // enter into it and exactly one must have been started.
        QCOMPARE(f.clinic->db().scalar("SELECT COUNT(*) FROM cl_visits WHERE patient_id = ? AND "
                                       "status = 'open'",
                                       {id}),
                 1.0);
    }

    // "حجز موعد" in the file's header opens the booking dialog with this patient chosen; the
    // booked appointment is then listed among the upcoming ones.
    void bookingFromTheFile() {
        Fixture f("reception");
        const QString id = f.clinic->savePatient({{"name", "سلمى الأحمد"}});
        // A second patient gives the dialog someone else to choose; the count near the end makes
        // sure the appointment did not go to this file.
        const QString other = f.clinic->savePatient({{"name", "مريض آخر"}});
        Shown shown(new PatientScreen(*f.clinic, id));
        auto* screen = qobject_cast<PatientScreen*>(shown.stack.currentWidget());
        QTRY_VERIFY(screen->live()->view());
        auto* book = screen->live()->view()->findChild<QPushButton*>("bookAppointment");
        QVERIFY(book && book->isVisibleTo(screen));
        QCOMPARE(book->text(), QStringLiteral("حجز موعد"));
        QTest::mouseClick(book, Qt::LeftButton);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = ui::shownTopLevel<kit::FormDialog>("bookDialog")));
        // Read from the database instead of written as a number, so the expected button text
        // follows however the files were numbered.
        const QString fileNo =
            QString::number(util::i(f.clinic->db().find("cl_patients", id)->value("file_no")));
        QCOMPARE(dialog->findChild<QPushButton*>("bookPatient")->text(),
                 QStringLiteral("سلمى الأحمد — ملف ") + fileNo);

        // Tomorrow at 11:00 (today's times may all be past).
        const QDate tomorrow = QDate::currentDate().addDays(1);
        QTest::mouseClick(dialog->findChild<QPushButton*>("bookDay"), Qt::LeftButton);
        QCalendarWidget* calendar = nullptr;
        // The calendar sits in a window of its own, so the search goes through the visible
        // top-level windows and not through the dialog's children. The cast on null gives both
        // returns of the lambda the same type, and the extra parentheses keep the whole expression
        // a single macro argument.
        QTRY_VERIFY((calendar = [] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (auto* c = w->findChild<QCalendarWidget*>("datePicker");
                                c && w->isVisible())
                                return c;
                        return static_cast<QCalendarWidget*>(nullptr);
                    }()) != nullptr);
        calendar->setSelectedDate(tomorrow);
        // The calendar's top-level window is the date dialog; accepting it hands the selected day
        // back to the booking form.
        static_cast<QDialog*>(calendar->window())->accept();
        // The time choices belong to a day, so the test waits until the new day has reached the
        // form before it looks for a time.
        QTRY_COMPARE(dialog->findChild<QPushButton*>("bookDay")->text(),
                     util::longDate(QDateTime(tomorrow, QTime(12, 0))));
        QPushButton* chip = nullptr;
        for (QPushButton* c : dialog->findChildren<QPushButton*>("timeChip"))
            if (c->text() == "11:00") chip = c;
        // If 11:00 is not offered tomorrow the loop leaves null, and the test stops here instead
        // of clicking on nothing.
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!ui::shownTopLevel<kit::FormDialog>("bookDialog"));
        const auto booked =
            f.clinic->db().one("SELECT starts_at FROM cl_appointments WHERE patient_id = ?", {id});
        QVERIFY(booked);
        // The start is stored in UTC while the user chose a local time: 11:00 in a zone three
        // hours ahead of UTC is stored as 08:00. Converting back makes the check hold in whatever
        // zone the test runs.
        QCOMPARE(util::parseUtc(booked->value("starts_at"))->toLocalTime(),
                 QDateTime(tomorrow, QTime(11, 0)));
        QCOMPARE(f.clinic->db().scalar("SELECT COUNT(*) FROM cl_appointments WHERE patient_id = ?",
                                       {other}),
                 0.0);
        // The view is fetched anew on each attempt, because the panel read before the booking may
        // not be the one that lists the appointment. The chain stops at the first missing part.
        kit::Panel* upcoming = nullptr;
        QTRY_VERIFY((upcoming = screen->live()->view()->findChild<kit::Panel*>("upcomingPanel")) &&
                    upcoming->findChild<kit::EntryList*>() &&
                    upcoming->findChild<kit::EntryList*>()->count() == 1);
    }

    // `which` is the index of the patient in the list balanceCard() builds, so the two orders must
    // agree.
    void balanceCard_data() {
        QTest::addColumn<int>("which"); // 0 owing, 1 settled, 2 in credit
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("owing") << 0 << Money::fmt(95000) << theme::warning;
        QTest::newRow("settled") << 1 << QStringLiteral("مسدد") << theme::success;
        // Credit is shown as a positive amount with a word in front, not with a minus sign, and in
        // the same colour as a settled account.
        QTest::newRow("in credit")
            << 2 << QStringLiteral("له ") + Money::fmt(20000) << theme::success;
    }
    void balanceCard() {
        QFETCH(int, which);
        QFETCH(QString, value);
        QFETCH(QColor, color);
        Fixture f;
        const ClinicSample s = seedClinicSample(*f.clinic);
        const QString id = QStringList{s.owing, s.settled, s.inCredit}.at(which);
        // Built without a window: the live view loads from the event loop, and the card's value
        // and colour can be read without being painted.
        PatientScreen screen(*f.clinic, id);
        QTRY_VERIFY(screen.live()->view());
        auto* card = screen.live()->view()->findChild<kit::StatCard*>("balanceCard");
        QCOMPARE(card->value(), value);
        QCOMPARE(card->valueColor(), color);
    }

    // Invoices and payments merged newest first, a day's payments above its invoices; an
    // invoice short by 0.001 or less counts as paid; a payment cannot be clicked; a new
    // payment shows at once.
    void accountOrder() {
        Fixture f;
        const QString id = f.clinic->savePatient({{"name", "ليلى حداد"}});
        const QString method = QStringLiteral("cash");
        const auto line = [](double price) {
            // One line with quantity 1, so the invoice total equals the price given.
            return Rows{Row{{"name", "معاينة"}, {"qty", 1}, {"price", price}}};
        };
        // Invoice 1: 20,000 with 5,000 paid on the spot. That part counts towards the invoice but
        // does not appear as a payment in the list, as the three titles below show.
        const QString old = f.clinic->charge(id, line(20000), method, 5000.0);
        f.clinic->db().update("cl_invoices", old, {{"issued_at", "2024-03-01 09:00:00"}});
        f.clinic->payment(id, 3000, method);
        // There is no condition, so this moves every payment in the table to the day of invoice 1.
        // It has to come before any payment that should keep today's date.
        f.clinic->db().execMany("UPDATE cl_payments SET paid_on = ?", {{"2024-03-01"}});
        // 10,000 less 9,999.9995 leaves 0.0005, below the limit of 0.001, so no remainder is shown
        // for invoice 2.
        f.clinic->charge(id, line(10000), method, 9999.9995);
        Shown shown(new PatientScreen(*f.clinic, id));
        auto* screen = qobject_cast<PatientScreen*>(shown.stack.currentWidget());
        QTRY_VERIFY(screen->live()->view());
        // Goes through the current view at each call, so the list read after a new payment is the
        // refreshed one.
        const auto account = [screen] {
            return screen->live()
                ->view()
                ->findChild<kit::Panel*>("accountPanel")
                ->findChild<kit::EntryList*>();
        };
        // Invoice 2 is from today and comes first. The payment and invoice 1 share the older day,
        // where the payment stands above.
        QCOMPARE(titles(account()), (QStringList{"فاتورة رقم 2", "دفعة نقداً", "فاتورة رقم 1"}));
        QCOMPARE(account()->entries().at(0).amountSub, QString());
        QCOMPARE(account()->entries().at(1).sub, QStringLiteral("2024/03/01"));
        // A payment has nothing to open, so its row must not react to a click.
        QVERIFY(!account()->entries().at(1).tappable);
        QCOMPARE(account()->entries().at(1).amountColor, theme::success);
        // 20,000 less 5,000 paid when written less the later 3,000 payment.
        QCOMPARE(account()->entries().at(2).amountSub, QStringLiteral("باقي ") + Money::fmt(12000));
        QCOMPARE(account()->entries().at(2).amountSubColor, theme::warning);

        // Dated today, so it goes above invoice 2 of the same day. It is taken off invoice 1, the
        // one still open: 12,000 less 500 is 11,500.
        f.clinic->payment(id, 500, method);
        QTRY_COMPARE(titles(account()),
                     (QStringList{"دفعة نقداً", "فاتورة رقم 2", "دفعة نقداً", "فاتورة رقم 1"}));
        QCOMPARE(account()->entries().at(3).amountSub, QStringLiteral("باقي ") + Money::fmt(11500));
        // Settled in full by the payments: said so, in the colour of money taken.
        f.clinic->payment(id, 11500, method);
        // 11,500 brings invoice 1 to zero. Unlike invoice 2, which was paid when written and shows
        // no extra text, an invoice settled by later payments says so.
        QTRY_COMPARE(account()->entries().at(4).amountSub, QStringLiteral("سُدّدت بدفعة"));
        QCOMPARE(account()->entries().at(4).amountSubColor, theme::success);
        // Nothing paid yet reads as unpaid.
        f.clinic->charge(id, line(4000), method, 0.0);
        QTRY_COMPARE(titles(account()).count(QStringLiteral("فاتورة رقم 3")), 1);
        const auto entries = account()->entries();
        // Found by its title, since its position among today's entries is not what is being
        // checked here.
        const qsizetype third = titles(account()).indexOf(QStringLiteral("فاتورة رقم 3"));
        // With nothing paid the text says "unpaid" and the whole 4,000, not the "remaining" used
        // for a part-paid invoice.
        QCOMPARE(entries.at(third).amountSub, QStringLiteral("غير مدفوع ") + Money::fmt(4000));
    }

    // Empty panels say so; a file that does not exist says so too.
    void emptyFileAndMissingFile() {
        Fixture f;
        const QString id = f.clinic->savePatient({{"name", "عمر"}});
        {
            // Owner's view, so the visits panel is on the page and its empty text can be checked
            // with the others.
            PatientScreen screen(*f.clinic, id);
            QTRY_VERIFY(screen.live()->view());
            const QStringList shown = texts(screen.live()->view());
            for (const char* line : {"لا معلومات مسجلة. أضفها من «تعديل».", "لا مواعيد قادمة.",
                                     "لا زيارات سابقة.", "لا فواتير ولا دفعات."})
                QVERIFY2(shown.contains(QString::fromUtf8(line)), line);
            // The banner is left out altogether when no allergy is recorded, not shown empty.
            QVERIFY(!screen.live()->view()->findChild<QWidget*>("allergyBanner"));
        }
        // No patient has this id. The page must still load, with a general title in place of a
        // name and without the edit action, as there is no row to edit.
        PatientScreen missing(*f.clinic, "nope");
        QTRY_VERIFY(missing.live()->view());
        QCOMPARE(qobject_cast<DeskPage*>(missing.live()->view())->title(),
                 QStringLiteral("المريض"));
        QVERIFY(texts(missing.live()->view()).contains(QStringLiteral("هذا الملف غير موجود")));
        QVERIFY(!missing.live()->view()->findChild<QPushButton*>("editPatient"));
    }

    // A module's panel plugs into the registry: it takes its place by order among the
    // screen's own panels, only for doctors, and only where it applies.
    void modulePanelsPlugIn_data() {
        QTest::addColumn<QString>("gender");
        QTest::addColumn<QString>("birth");
        QTest::addColumn<bool>("doctor");
        QTest::addColumn<QStringList>("panels");
        // Counted back from today, so the child stays five years old whenever the test runs and is
        // under the limit of 13 used below.
        const QString child = QDate::currentDate().addYears(-5).toString(Qt::ISODate);
        // The gender is not "m" and the age is over 13, so the pregnancy panel applies and the
        // vaccines panel does not.
        QTest::newRow("doctor, woman")
            << "f"
            << "1990-05-14" << true
            << QStringList{"pregnancyTest", "visitsPanel", "filesTest", "accountPanel"};
        // A missing gender does not start with "m", so the pregnancy panel still applies; with no
        // birth date the patient is not taken for a child, so the vaccines panel stays away.
        QTest::newRow("doctor, gender not given, no birth date")
            << ""
            << "" << true
            << QStringList{"pregnancyTest", "visitsPanel", "filesTest", "accountPanel"};
        QTest::newRow("doctor, a boy")
            << "m" << child << true
            << QStringList{"vaccinesTest", "visitsPanel", "filesTest", "accountPanel"};
        // A girl of five meets the conditions of all three module panels, so the doctors-only flag
        // alone keeps them off this page.
        QTest::newRow("receptionist") << "f" << child << false << QStringList{"accountPanel"};
    }
    void modulePanelsPlugIn() {
        QFETCH(QString, gender);
        QFETCH(QString, birth);
        QFETCH(bool, doctor);
        QFETCH(QStringList, panels);
        Fixture f(doctor ? QStringLiteral("owner") : QStringLiteral("reception"));
        const QString id =
            f.clinic->savePatient({{"name", "ريم"}, {"gender", gender}, {"birth_date", birth}});
        // Returns a factory that makes a panel named after the argument. The inner lambda copies
        // the name, because it is called later, when the outer call's argument may be gone; the
        // object name is what the final comparison reads.
        const auto made = [](const QString& name) {
            return [name](Clinic&, const Row&) -> QWidget* {
                auto* panel = new kit::Panel(name, new QLabel(name));
                panel->setObjectName(name);
                return panel;
            };
        };
        // The registry is shared by the whole process, so its size is noted here to cut the test's
        // panels off again afterwards.
        const qsizetype before = patientPanels().size();
        // Registered as files, pregnancy, vaccines, while the page is expected to show pregnancy
        // above and files below the visits: the order value decides, not the order of
        // registration. The empty condition on the files panel means it applies to any patient.
        patientPanels() << PatientPanel{"filesTest", panelOrder::files, true, {}, made("filesTest")}
                        << PatientPanel{"pregnancyTest", panelOrder::pregnancy, true,
                                        [](const Clinic&, const Row& p) {
                                            return !util::s(p.value("gender")).startsWith('m');
                                        },
                                        made("pregnancyTest")}
                        << PatientPanel{
                               "vaccinesTest", panelOrder::vaccines, true,
                               [](const Clinic&, const Row& p) { return panelAge(p) < 13; },
                               made("vaccinesTest")};
        PatientScreen screen(*f.clinic, id);
        // Done straight after construction and before the first check, because a failing check
        // returns at once and would leave the test's panels to later tests. The expected lists can
        // only match if the screen has already taken its panels from the registry.
        patientPanels().resize(before);
        QTRY_VERIFY(screen.live()->view());
        QWidget* main = screen.live()->view()->findChild<QWidget*>("mainColumn");
        QStringList shown;
        for (QWidget* w : main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (qobject_cast<kit::Panel*>(w)) shown << w->objectName();
        QCOMPARE(shown, panels);
    }

    // ---- services ------------------------------------------------------------------------

    void serviceDialogSaves_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<int>("kind"); // index in the kind list
        QTest::addColumn<bool>("active");
        // A QVariant, so that "not given" (null) and 0 can be told apart.
        QTest::addColumn<QVariant>("storedMinutes");
        QTest::addColumn<QString>("durationCell");
        QTest::addColumn<QString>("stateCell");
        // Blank minutes are stored as null, not as 0.
        QTest::newRow("blank minutes") << "25000"
                                       << "" << 0 << true << QVariant() << "—"
                                       << "فعّالة";
        // A typed 0 is stored as 0, yet the list shows the same dash as for null; the difference
        // is in the database alone.
        QTest::newRow("zero minutes") << "1500"
                                      << "0" << 1 << true << QVariant(0) << "—"
                                      << "فعّالة";
        // A service may be saved without a price and switched off from the start; the list still
        // shows it, marked as stopped.
        QTest::newRow("switched off") << ""
                                      << "20" << 4 << false << QVariant(20) << "20 د"
                                      << "موقوفة";
    }
    // Tries a save without a name first, then fills in the same dialog and saves, so a refusal
    // must leave the form usable.
    void serviceDialogSaves() {
        QFETCH(QString, price);
        QFETCH(QString, minutes);
        QFETCH(int, kind);
        QFETCH(bool, active);
        QFETCH(QVariant, storedMinutes);
        QFETCH(QString, durationCell);
        QFETCH(QString, stateCell);
        Fixture f;
        Shown shown(new ServicesScreen(*f.clinic));
        auto* screen = shown.stack.currentWidget();
        auto* live = screen->findChild<kit::LiveBase*>();
        const auto list = [live] { return qobject_cast<kit::DataList*>(live->view()); };
        QTRY_VERIFY(list());
        QVERIFY(texts(list()).contains(QStringLiteral("لا خدمات بعد")));

        QTest::mouseClick(childNamed<QPushButton>(screen, "newService"), Qt::LeftButton);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("serviceDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("خدمة جديدة"));
        auto* switchOn = childNamed<QCheckBox>(dialog, "serviceActive");
        // A new service starts as active and as a consultation; the rows below change these
        // starting values.
        QVERIFY(switchOn->isChecked());
        QCOMPARE(childNamed<kit::Dropdown>(dialog, "serviceKind")->value(),
                 std::optional<QString>("consultation"));
        // A blank name is refused and nothing is written.
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog->error(), std::optional<QString>("اكتب اسم الخدمة."));
        QCOMPARE(f.clinic->db().scalar("SELECT COUNT(*) FROM cl_services"), 0.0);

        // The blanks around the name are trimmed, as the stored name shows.
        ui::type(childNamed<kit::Field>(dialog, "serviceName")->lineEdit(), " خلع ضرس ");
        ui::type(childNamed<kit::Field>(dialog, "servicePrice")->lineEdit(), price);
        ui::type(childNamed<kit::Field>(dialog, "serviceMinutes")->lineEdit(), minutes);
        // `kind` is a position in the drop-down, and further down the same index is looked up in
        // Clinic::serviceKinds(), so both have to keep the same order.
        childNamed<kit::Dropdown>(dialog, "serviceKind")->combo()->setCurrentIndex(kind);
        // Space toggles the box, which starts checked, so a single press switches the service off.
        if (!active) QTest::keyClick(switchOn, Qt::Key_Space);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());

        // No condition is needed, as this is the single service in the table; the refused attempt
        // wrote none.
        const Row sv = *f.clinic->db().one("SELECT * FROM cl_services");
        QCOMPARE(util::s(sv.value("name")), QStringLiteral("خلع ضرس"));
        QCOMPARE(util::n(sv.value("price")), util::n(price));
        // Null is compared on its own first, because reading null as a number could make it look
        // like a stored 0.
        QCOMPARE(sv.value("minutes").isNull(), storedMinutes.isNull());
        if (!storedMinutes.isNull())
            QCOMPARE(util::i(sv.value("minutes")), storedMinutes.toLongLong());
        QCOMPARE(util::s(sv.value("kind")), Clinic::serviceKinds().at(kind));
        QCOMPARE(util::b(sv.value("is_active")), active);
        QCOMPARE(util::i(sv.value("sort")), qint64(0));

        // The list shows it at once, switched-off services included.
        QTRY_COMPARE(list()->rowCount(), 1);
        const auto cell = [&](int column) {
            return list()->model()->index(0, column).data().toString();
        };
        QCOMPARE(cell(2), durationCell);
        QCOMPARE(cell(3), stateCell);
        // The state is told by colour as well as by word.
        QCOMPARE(list()->model()->index(0, 3).data(Qt::ForegroundRole).value<QColor>(),
                 active ? theme::success : theme::muted);
        QCOMPARE(cell(4), Money::fmt(util::n(price)));
    }

    // Editing from the list: the dialog starts from the row (price without separators, kind,
    // flag), and saving keeps the code the dental plan looks the service up by.
    void serviceEditKeepsCode() {
        Fixture f;
        const QString id = f.clinic->saveService({{"name", "تبييض"},
                                                  {"price", 150000},
                                                  {"minutes", 45},
                                                  {"kind", "procedure"},
                                                  {"code", "WHITEN"}});
        // Written directly to the table: sort 3 puts the service behind one with sort 0, and the
        // null flag stands for a row where active was not recorded.
        f.clinic->db().update("cl_services", id, {{"sort", 3}, {"is_active", QVariant()}});
        const QString other = f.clinic->saveService({{"name", "أ معاينة"}, {"price", 1000}});
        // A kind that is not in the list of known ones, written past saveService() to see how the
        // screen names it.
        f.clinic->db().update("cl_services", other, {{"kind", "xray"}});
        Shown shown(new ServicesScreen(*f.clinic));
        auto* screen = shown.stack.currentWidget();
        auto* live = screen->findChild<kit::LiveBase*>();
        const auto list = [live] { return qobject_cast<kit::DataList*>(live->view()); };
        QTRY_VERIFY(list() && list()->rowCount() == 2);
        // Ordered by sort, then name; an empty flag reads as active; an unknown kind as "أخرى".
        QCOMPARE(list()->model()->index(1, 0).data().toString(), QStringLiteral("تبييض"));
        QCOMPARE(list()->model()->index(1, 3).data().toString(), QStringLiteral("فعّالة"));
        QCOMPARE(list()->model()->index(1, 1).data().toString(), QStringLiteral("إجراء"));
        QCOMPARE(list()->model()->index(0, 1).data().toString(), QStringLiteral("أخرى"));

        // Opens the dialog by keyboard: the selected row is the one Return acts on, and row 1 is
        // the whitening service.
        list()->view()->setFocus();
        list()->view()->selectRow(1);
        QTest::keyClick(list()->view(), Qt::Key_Return);
        kit::FormDialog* dialog = nullptr;
        QTRY_VERIFY(dialog = ui::shownTopLevel<kit::FormDialog>("serviceDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("تعديل الخدمة"));
        // Plain digits, without the thousands separators a displayed amount may have, so the text
        // can be edited and read back as a number.
        QCOMPARE(childNamed<kit::Field>(dialog, "servicePrice")->text(), QStringLiteral("150000"));
        QCOMPARE(childNamed<kit::Field>(dialog, "serviceMinutes")->text(), QStringLiteral("45"));
        QCOMPARE(childNamed<kit::Dropdown>(dialog, "serviceKind")->value(),
                 std::optional<QString>("procedure"));
        // The null flag reads as active here too, in agreement with the list.
        QVERIFY(childNamed<QCheckBox>(dialog, "serviceActive")->isChecked());
        auto* name = childNamed<kit::Field>(dialog, "serviceName");
        name->setText("تبييض الأسنان");
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        const Row sv = *f.clinic->db().find("cl_services", id);
        QCOMPARE(util::s(sv.value("name")), QStringLiteral("تبييض الأسنان"));
        // Only the name was changed in the dialog; the code and the sort must come through the
        // save untouched, since neither is entered there in this test.
        QCOMPARE(util::s(sv.value("code")), QStringLiteral("WHITEN"));
        QCOMPARE(util::i(sv.value("sort")), qint64(3));
        QCOMPARE(util::n(sv.value("price")), 150000.0);
        // Still row 1: the new name does not move the service, because sort 3 counts before the
        // name.
        QTRY_COMPARE(list()->model()->index(1, 0).data().toString(),
                     QStringLiteral("تبييض الأسنان"));
    }
};

// Supplies main() with a QApplication and runs the tests. The class is declared in a .cpp file, so
// the generated meta-object code has to be included after it.
QTEST_MAIN(TestPatients)
#include "tst_patients.moc"
