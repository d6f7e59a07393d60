// The patients list, the patient editor, the patient picker and opening a patient's file.
#include "clinic/ui/patients/patients.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/common/screen_nav.h"
#include "clinic/ui/patients/entry_list.h"
#include "clinic/ui/patients/patient_screen.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// Lists, edits, picks and opens patient files. The page and the picker follow the same path: the
// search box stores its text, hands it to a kit::Live as its dependency, the Live runs
// searchPatients with it, and a view is built from the rows. editPatient is the one form behind
// creating and editing, and it answers the saved id as a coroutine. Callers therefore wait on it
// and must check that their own widget still exists before going on. The picker passes its result
// through a shared optional, and openPatient puts the chosen file's screen over the current one.
constexpr int kPickerLimit = 60;
constexpr int kPickerWidth = 520;
constexpr int kPickerHeight = 460;
constexpr int kSearchWidth = 420;

// Gives an empty string when Clinic::age finds no age. The callers decide what that means: the
// list column shows a dash, the picker row leaves the age out.
QString ageText(const Row& p) {
    const auto age = Clinic::age(p.value(QStringLiteral("birth_date")));
    return age ? QString::number(*age) : QString();
}

QList<kit::Col> columns() {
    // Captured by value in the readers below, because they are stored in the columns and run after
    // this function has returned.
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; };
    return {
        kit::Col(QStringLiteral("رقم الملف"), 1)
            .reads([](const Row& r) { return QString::number(util::i(r.value("file_no"))); })
            .strong(),
        kit::Col(QStringLiteral("الاسم"), 4)
            .reads(QStringLiteral("name"))
            .withSub([](const Row& r) {
                // Trimmed first, so notes made of spaces count as no allergies and the name gets
                // no second line.
                const QString allergies = util::s(r.value("allergies")).trimmed();
                return allergies.isEmpty() ? QString() : QStringLiteral("تحسس: ") + allergies;
            })
            .strong(),
        kit::Col(QStringLiteral("العمر"), 1).reads([orDash](const Row& r) {
            return orDash(ageText(r));
        }),
        kit::Col(QStringLiteral("الهاتف"), 2).reads([orDash](const Row& r) {
            return orDash(util::s(r.value("phone")));
        }),
        kit::Col(QStringLiteral("آخر زيارة"), 2).reads([](const Row& r) {
            // A missing or unreadable time gives no value here, so the cell shows the dash instead
            // of a date.
            const auto at = util::parseUtc(r.value("last_visit_at"));
            return at ? at->date().toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—");
        }),
        kit::Col(QStringLiteral("الرصيد"), 2, true)
            .reads([](const Row& r) {
                // A balance above zero is the case shown as an amount: 150 is formatted by
                // Money::fmt, while 0 and -20 both give the dash.
                const double balance = util::n(r.value("balance"));
                return balance > 0 ? Money::fmt(balance) : QStringLiteral("—");
            })
            .colored([](const Row& r) {
                // Must use the same test as the text above, or a dash could appear in the warning
                // colour and an amount in the faint one.
                return util::n(r.value("balance")) > 0 ? theme::warning : theme::faint;
            }),
    };
}

// Runs the editor for a new file and opens that file once it is saved. The page may be destroyed
// while the dialog is open, so it is held by a QPointer, copied into the coroutine, and tested
// again after the wait. A dialog closed without saving gives no id and nothing opens.
QCoro::Task<void> newPatientThenOpen(QPointer<QWidget> context, Clinic& clinic) {
    QWidget* at = context.data();
    const std::optional<Row> none;
    const QString noName;
    const std::optional<QString> id = co_await editPatient(at, clinic, none, noName);
    if (id && context) openPatient(context, clinic, *id);
}

// Two chips, "ذكر" and "أنثى"; pressing the chosen one again leaves no choice.
class GenderChoice final : public QWidget {
public:
    // Any value other than "m" or "f", the empty one included, leaves both chips unchecked, and
    // value() then answers an empty string.
    explicit GenderChoice(const QString& value, QWidget* parent = nullptr) : QWidget(parent) {
        auto* col = kit::vbox(this, theme::Space::Tight);
        col->addWidget(kit::inputLabel(QStringLiteral("الجنس"), this));
        auto* row = new QHBoxLayout;
        row->setSpacing(theme::px(theme::Space::Tight));
        m_male = kit::button(QStringLiteral("ذكر"), kit::ButtonKind::Chip, {}, this);
        m_female = kit::button(QStringLiteral("أنثى"), kit::ButtonKind::Chip, {}, this);
        m_male->setObjectName(QStringLiteral("genderMale"));
        m_female->setObjectName(QStringLiteral("genderFemale"));
        for (QPushButton* b : {m_male, m_female}) {
            b->setCheckable(true);
            // In a QDialog an auto-default button can be pressed by Enter; without this, Enter in
            // the form could toggle a chip.
            b->setAutoDefault(false);
            b->setMinimumHeight(theme::controlHeight);
            row->addWidget(b, 1);
        }
        // The chips clear each other by hand because an exclusive button group would not let the
        // chosen one be released. Clearing the other chip emits toggled(false), which does nothing
        // here, so the two handlers cannot call each other in a loop.
        connect(m_male, &QPushButton::toggled, this, [this](bool on) {
            if (on) m_female->setChecked(false);
        });
        connect(m_female, &QPushButton::toggled, this, [this](bool on) {
            if (on) m_male->setChecked(false);
        });
        m_male->setChecked(value == QLatin1String("m"));
        m_female->setChecked(value == QLatin1String("f"));
        col->addLayout(row);
    }
    // The handlers keep at most one chip checked, so the order of the two tests does not affect
    // the answer.
    [[nodiscard]] QString value() const {
        return m_male->isChecked()     ? QStringLiteral("m")
               : m_female->isChecked() ? QStringLiteral("f")
                                       : QString();
    }

private:
    QPushButton* m_male;
    QPushButton* m_female;
};

// Two controls side by side with widths in the ratio `a` : `b`.
QWidget* pair(QWidget* first, int a, QWidget* second, int b) {
    // Created without a parent; the layout makes the box the parent of both controls, and the form
    // that receives the box takes it over.
    auto* box = new QWidget;
    auto* row = kit::hbox(box, theme::Space::M);
    row->addWidget(first, a);
    row->addWidget(second, b);
    return box;
}

// Builds one text field of the editor. The object name identifies the control, and the defaults
// give a single line with no hint and no focus.
kit::Field* field(const QString& label, const QString& name, const QString& text,
                  const QString& hint = {}, bool autofocus = false, int lines = 1) {
    kit::FieldOptions options;
    options.hint = hint;
    options.autofocus = autofocus;
    options.lines = lines;
    auto* f = new kit::Field(label, options);
    f->setObjectName(name);
    f->setText(text);
    return f;
}

// The picker's rows: the file number in a disc, the name, and the phone and age under it.
clinicui::Entry pickerEntry(const Row& p) {
    // Builds the second line from the parts that exist, so no separator is left hanging: a phone P
    // and age 34 give "P · 34 سنة", an age alone gives "34 سنة", and neither gives an empty line.
    clinicui::Entry e;
    e.badge = QString::number(util::i(p.value(QStringLiteral("file_no"))));
    e.title = util::s(p.value(QStringLiteral("name")));
    QStringList under;
    const QString phone = util::s(p.value(QStringLiteral("phone")));
    if (!phone.isEmpty()) under << phone;
    const QString age = ageText(p);
    if (!age.isEmpty()) under << age + QStringLiteral(" سنة");
    e.sub = under.join(QStringLiteral(" · "));
    e.tappable = true;
    return e;
}

} // namespace

// Builds the live list first, then the search box that drives it, then the page around both. The
// search callback uses m_live, so it must be set before the user can type.
PatientsScreen::PatientsScreen(Clinic& clinic, QWidget* parent)
    : QWidget(parent), m_clinic(clinic) {
    setObjectName(QStringLiteral("patientsScreen"));
    auto* add = kit::button(QStringLiteral("مريض جديد"), kit::ButtonKind::Filled,
                            QStringLiteral("person_add"));
    add->setObjectName(QStringLiteral("newPatient"));
    // The task is not awaited: QCoro tasks start at once and continue on their own, and
    // newPatientThenOpen guards the page itself.
    connect(add, &QPushButton::clicked, this,
            [this] { newPatientThenOpen(QPointer<QWidget>(this), m_clinic); });

    // The query works from the dependency list, not from m_query, and starts with an empty text.
    // setDeps replaces that text on each search.
    m_live = new kit::Live<Rows>(
        clinic.db(),
        [&clinic](const QVariantList& deps) -> QCoro::Task<Rows> {
            co_return clinic.searchPatients(deps.value(0).toString());
        },
        [this](const Rows& rows) -> QWidget* {
            // m_query decides between two messages for an empty list: with no search text there
            // are no patients yet, otherwise the search found nothing. Spaces alone count as no
            // search.
            auto* empty =
                m_query.trimmed().isEmpty()
                    ? new kit::EmptyState(QStringLiteral("folder"),
                                          QStringLiteral("لا يوجد مرضى بعد"),
                                          QStringLiteral("أضف أول مريض لتفتح له ملفاً."))
                    : new kit::EmptyState(QStringLiteral("folder"), QStringLiteral("لا نتائج"));
            // The index callback is left empty on purpose of the connection below, which receives
            // the whole row and so can read the patient's id directly.
            auto* list = new kit::DataList(
                columns(), rows, [](int) {}, empty);
            list->setObjectName(QStringLiteral("patientsList"));
            connect(list, &kit::DataList::rowActivated, this, [this](int, const Row& p) {
                openPatient(this, m_clinic, util::s(p.value(QStringLiteral("id"))));
            });
            return list;
        },
        QVariantList{QString()});

    auto* search = new kit::SearchBox(
        [this](const QString& text) {
            // Stored before setDeps, so that a view built for the new result already sees the new
            // text when it picks its empty message.
            m_query = text;
            m_live->setDeps({text});
        },
        QStringLiteral("اسم المريض، الهاتف، أو رقم الملف…"), kSearchWidth);
    search->setObjectName(QStringLiteral("patientSearch"));
    // Down from the search goes to the list, so a patient is opened without the mouse.
    search->installEventFilter(this);
    m_search = search;

    auto* body = new QWidget;
    auto* col = kit::vbox(body, theme::Space::L);
    // AlignLeading keeps the box at its own width at the start of the line, which is the right
    // side in a right-to-left layout, instead of stretching it.
    col->addWidget(search, 0, Qt::AlignLeading);
    col->addWidget(m_live, 1);

    auto* page = new DeskPage(
        QStringLiteral("المرضى"), body,
        DeskPageOptions{QStringLiteral("ابحث بالاسم أو الهاتف أو رقم الملف"), {add}, false});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(page);
}

// Handles Down in the search box alone. With no rows the key goes on to the base class as usual.
bool PatientsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event type is tested before the cast, since the filter receives every kind of event and
    // only a key event may be read as QKeyEvent.
    if (watched == m_search && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        // The live view replaces its widget when it rebuilds, so the list is looked up at each key
        // press instead of being kept.
        if (auto* list = qobject_cast<kit::DataList*>(m_live->view());
            list && list->rowCount() > 0) {
            list->view()->setFocus(Qt::TabFocusReason);
            // An existing selection is kept; row 0 is selected only when there is none, so Enter
            // has a row to act on.
            if (list->view()->selectedRow() < 0) list->view()->selectRow(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Fills the form from `p` or leaves it blank, waits for the dialog, and answers the id that the
// save handler left in `saved`. `context` is used before the wait alone, so it may disappear while
// the dialog is open.
QCoro::Task<std::optional<QString>> editPatient(QWidget* context, Clinic& clinic,
                                                std::optional<Row> p, QString name) {
    // Gives an empty string for each key when there is no `p`, which lets the same lines below
    // fill both a new form and an edited one.
    const auto value = [&p](const char* key) {
        return p ? util::s(p->value(QLatin1String(key))) : QString();
    };
    // Empty for a new patient. savePatient receives it unchanged, and that empty id is what tells
    // creating from editing.
    const QString id = value("id");
    const QString birth = value("birth_date");

    // `name` counts for a new file only; when `p` is given its own name wins.
    auto* nameField = field(QStringLiteral("الاسم الكامل"), QStringLiteral("patientName"),
                            p ? value("name") : name, {}, true);
    auto* phone = field(QStringLiteral("الهاتف"), QStringLiteral("patientPhone"), value("phone"));
    // Keeps the date part of a longer value: "1990-05-14T00:00" becomes "1990-05-14". A stored
    // value shorter than ten characters leaves the field blank.
    auto* birthField =
        field(QStringLiteral("تاريخ الميلاد أو العمر"), QStringLiteral("patientBirth"),
              birth.size() >= 10 ? birth.left(10) : QString(), QStringLiteral("1990-05-14 أو 34"));
    // Reduced to one letter, as GenderChoice compares with "m" and "f": a stored "male" selects
    // the first chip and "female" the second.
    auto* gender = new GenderChoice(value("gender").left(1));
    auto* allergies =
        field(QStringLiteral("تحسس من أدوية أو مواد"), QStringLiteral("patientAllergies"),
              value("allergies"), QStringLiteral("مثلاً: البنسلين"));
    auto* conditions = field(QStringLiteral("أمراض مزمنة"), QStringLiteral("patientConditions"),
                             value("conditions"));
    auto* medications = field(QStringLiteral("أدوية دائمة"), QStringLiteral("patientMedications"),
                              value("medications"));
    auto* address =
        field(QStringLiteral("العنوان"), QStringLiteral("patientAddress"), value("address"));
    auto* notes = field(QStringLiteral("ملاحظات"), QStringLiteral("patientNotes"), value("notes"),
                        {}, false, 2);

    // Shared between this coroutine and the save handler, so the id can still be read after the
    // dialog and its handler are gone.
    auto saved = std::make_shared<QString>();
    auto* dialog = new kit::FormDialog(
        p ? QStringLiteral("تعديل بيانات ") + value("name") : QStringLiteral("مريض جديد"),
        {pair(nameField, 3, phone, 2), pair(birthField, 1, gender, 1), allergies,
         pair(conditions, 1, medications, 1), address, notes},
        [&clinic, id, saved, nameField, phone, birthField, gender, allergies, conditions,
         medications, address, notes]() -> QCoro::Task<std::optional<QString>> {
            // The raw texts are gathered at the moment of saving, so a second try after an error
            // sees what the user has corrected.
            const Row input{
                {QStringLiteral("name"), nameField->text()},
                {QStringLiteral("phone"), phone->text()},
                {QStringLiteral("birth_date"), birthField->text()},
                {QStringLiteral("gender"), gender->value()},
                {QStringLiteral("allergies"), allergies->text()},
                {QStringLiteral("conditions"), conditions->text()},
                {QStringLiteral("medications"), medications->text()},
                {QStringLiteral("address"), address->text()},
                {QStringLiteral("notes"), notes->text()},
            };
            try {
                // Kept inside the try, so a ClinicError from converting the input is shown in the
                // form just like one from saving it. The birth field may hold a date or an age,
                // and patientValues gets it as typed.
                const Row values = Clinic::patientValues(input);
                *saved = clinic.savePatient(values, id);
            } catch (const ClinicError& e) {
                // The returned text is the message for the user; std::nullopt below reports
                // success.
                co_return e.message();
            }
            co_return std::nullopt;
        },
        620, QStringLiteral("حفظ"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("patientDialog"));
    // The dialog is a child of the caller's window and can be destroyed with it during the wait,
    // so it is deleted below only if it still exists.
    QPointer<kit::FormDialog> guard(dialog);
    const bool ok = co_await dialog->ask();
    if (guard) guard->deleteLater();
    // Both conditions are needed for an id: the dialog was accepted and the handler stored
    // something.
    if (!ok || saved->isEmpty()) co_return std::nullopt;
    co_return *saved;
}

namespace {

// The picker: a search over the patient files, a row per match, and "مريض جديد".
class PatientPicker final : public QDialog {
public:
    // Lays out the heading, the search box and the live list. Rows and the two "new patient"
    // buttons all end in accept() after filling m_chosen; closing the picker another way leaves it
    // empty.
    PatientPicker(Clinic& clinic, QWidget* parent) : QDialog(parent), m_clinic(clinic) {
        setObjectName(QStringLiteral("patientPicker"));
        setWindowTitle(QStringLiteral("اختر المريض"));
        setModal(true);
        auto* col = kit::vbox(
            this, theme::Space::Cozy,
            kit::Insets{theme::Space::XL, theme::Space::XL, theme::Space::XL, theme::Space::Loose});
        auto* head = new QHBoxLayout;
        head->addWidget(kit::label(QStringLiteral("اختر المريض"),
                                   theme::font(theme::Type::Title, theme::Weight::Semibold),
                                   theme::ink),
                        1);
        auto* add = kit::button(QStringLiteral("مريض جديد"), kit::ButtonKind::Text,
                                QStringLiteral("person_add"), this);
        add->setObjectName(QStringLiteral("pickerNewPatient"));
        // Keeps Enter in the search box from pressing this button and opening the editor by
        // accident.
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this] { addNew(); });
        head->addWidget(add);
        col->addLayout(head);

        m_search = new kit::SearchBox(
            [this](const QString& text) {
                // addNew() later uses this text as the new patient's name, and setDeps starts the
                // search with it.
                m_query = text;
                m_live->setDeps({text});
            },
            QStringLiteral("الاسم، الهاتف أو رقم الملف…"), kPickerWidth, this);
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        m_search->installEventFilter(this);
        col->addWidget(m_search);

        m_live = new kit::Live<Rows>(
            clinic.db(),
            [&clinic](const QVariantList& deps) -> QCoro::Task<Rows> {
                // At most 60 matches are asked for, unlike the patients page, which passes no
                // limit; a longer result is narrowed by typing more.
                co_return clinic.searchPatients(deps.value(0).toString(), kPickerLimit);
            },
            [this](const Rows& rows) { return view(rows); }, QVariantList{QString()}, this);
        // A fixed size keeps the dialog from jumping when the view changes between many rows, few
        // rows and the empty message.
        m_live->setFixedSize(kPickerWidth, kPickerHeight);
        col->addWidget(m_live);
    }

    // The choice outlives the picker, which is deleted after it closes.
    [[nodiscard]] std::shared_ptr<std::optional<Row>> chosen() const { return m_chosen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_search && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
            // The list sits inside a scroll area, so it is searched for among the children. The
            // empty message holds no EntryList, and Down is then handled as usual.
            if (auto* list =
                    m_live->view() ? m_live->view()->findChild<clinicui::EntryList*>() : nullptr) {
                list->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // Turns a search result into a widget: an offer to add the patient when nothing matched,
    // otherwise a scrollable list of entries.
    QWidget* view(const Rows& rows) {
        if (rows.isEmpty()) {
            auto* add = kit::button(QStringLiteral("أضفه كمريض جديد"), kit::ButtonKind::Filled);
            add->setObjectName(QStringLiteral("pickerAddMissing"));
            add->setAutoDefault(false);
            connect(add, &QPushButton::clicked, this, [this] { addNew(); });
            return new kit::EmptyState(QStringLiteral("person_search"),
                                       QStringLiteral("لا يوجد مريض بهذا الاسم"), {}, add);
        }
        QList<clinicui::Entry> entries;
        entries.reserve(rows.size());
        // Entries are added in row order with none skipped, because the index that the list
        // reports is used directly on `rows`.
        for (const Row& r : rows)
            entries << pickerEntry(r);
        auto* list = new clinicui::EntryList(entries);
        // `rows` is captured by value: the parameter is a reference that may be gone by the time
        // the user clicks.
        connect(list, &clinicui::EntryList::activated, this, [this, rows](int index) {
            *m_chosen = rows.at(index);
            accept();
        });
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        auto* innerCol = new QVBoxLayout(inner);
        innerCol->setContentsMargins(QMargins());
        innerCol->addWidget(list);
        // The stretch takes the spare height, so a short list stays at the top instead of
        // spreading over the view.
        innerCol->addStretch(1);
        scroll->setWidget(inner);
        return scroll;
    }

    // A new file named with the search text; the picker answers it at once.
    QCoro::Task<void> addNew() {
        // The picker may be destroyed while the editor is open. The clinic and the name are taken
        // into locals first, and no member is touched after the wait until `self` has been tested.
        QPointer<PatientPicker> self(this);
        Clinic& clinic = m_clinic;
        const QString name = m_query.trimmed();
        QWidget* at = this;
        const std::optional<Row> none;
        const std::optional<QString> id = co_await editPatient(at, clinic, none, name);
        // Leaving the editor without saving returns to the open picker with its search unchanged.
        if (!self || !id) co_return;
        *m_chosen = clinic.db().find(QStringLiteral("cl_patients"), *id);
        // If the row is not found the picker stays open, so accept() always comes with a filled
        // choice.
        if (*m_chosen) accept();
    }

    Clinic& m_clinic;
    QString m_query;
    kit::SearchBox* m_search;
    kit::Live<Rows>* m_live;
    // Created with the picker and empty until a choice is made, so chosen() can be called before
    // the dialog is shown.
    std::shared_ptr<std::optional<Row>> m_chosen = std::make_shared<std::optional<Row>>();
};

} // namespace

// Takes the shared result before waiting and reads it afterwards without touching the picker. A
// picker closed without a choice answers none.
QCoro::Task<std::optional<Row>> pickPatient(QWidget* context, Clinic& clinic) {
    auto* picker = new PatientPicker(clinic, context ? context->window() : nullptr);
    const auto chosen = picker->chosen();
    co_await kit::openAndWait(picker);
    co_return *chosen;
}

// Passes the id and not a row, so the new screen does not depend on the list or search result it
// was opened from.
void openPatient(QWidget* context, Clinic& clinic, const QString& patientId) {
    clinicui::pushScreen(context, new PatientScreen(clinic, patientId));
}
