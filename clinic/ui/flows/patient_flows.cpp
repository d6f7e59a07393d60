// The patient dialogs several screens use: the patient editor (a new file or an edit) and
// the patient picker (search, choose, or add the patient typed).
#include "clinic/ui/flows/patient_flows.h"

#include "clinic/core/repo/clinic.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/entry_list.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/kit/search_box.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace {

// The most rows one search asks for; a patient beyond them is reached by typing more.
constexpr int kPickerLimit = 60;
constexpr int kPickerWidth = theme::dialogWidth::narrow;
constexpr int kPickerHeight = 460;

// Empty when no age can be worked out, which lets pickerEntry leave that part out.
QString ageText(const Row& p) {
    const auto age = Clinic::age(p.value(QStringLiteral("birth_date")));
    return age ? QString::number(*age) : QString();
}

// Two chips, "ذكر" and "أنثى"; pressing the chosen one again leaves no choice.
class GenderChoice final : public QWidget {
public:
    // The chips are checkable buttons that uncheck each other, not an exclusive button group,
    // since such a group would not let the chosen chip be unchecked.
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
            // Inside a QDialog push buttons are auto-default, and Enter could then press a chip
            // instead of the dialog's own button.
            b->setAutoDefault(false);
            b->setMinimumHeight(theme::controlHeight);
            row->addWidget(b, 1);
        }
        // Unchecking the other chip fires its handler with `on` false, which does nothing, so the
        // two handlers cannot call each other in a loop.
        connect(m_male, &QPushButton::toggled, this, [this](bool on) {
            if (on) m_female->setChecked(false);
        });
        connect(m_female, &QPushButton::toggled, this, [this](bool on) {
            if (on) m_male->setChecked(false);
        });
        // Any value other than "m" or "f" leaves both chips off, and value() then answers an empty
        // string.
        m_male->setChecked(value == QLatin1String("m"));
        m_female->setChecked(value == QLatin1String("f"));
        col->addLayout(row);
    }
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
    // Created without a parent; the layout moves both controls under the box, and whoever places
    // the box owns all three.
    auto* box = new QWidget;
    auto* row = kit::hbox(box, theme::Space::M);
    row->addWidget(first, a);
    row->addWidget(second, b);
    return box;
}

// `name` is the object name, not shown to the user; `label` is what is displayed.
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
kit::Entry pickerEntry(const Row& p) {
    kit::Entry e;
    e.badge = QString::number(util::i(p.value(QStringLiteral("file_no"))));
    e.title = util::s(p.value(QStringLiteral("name")));
    // Only the parts that exist are joined, so no separator is left hanging: with an age of 34 and
    // no phone the line is just "34 سنة".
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

// With `p` it edits that file and ignores `name`; without it, it starts a new file whose name
// field holds `name`. Answers the id that savePatient returned, or nullopt when the dialog closes
// without saving.
QCoro::Task<std::optional<QString>> editPatient(QWidget* context, Clinic& clinic,
                                                std::optional<Row> p, QString name) {
    // Refers to the coroutine's own copy of `p` and is used only while the form is being built;
    // the save callback captures the finished `id` instead.
    const auto value = [&p](const char* key) {
        return p ? util::s(p->value(QLatin1String(key))) : QString();
    };
    // Empty for a new patient. savePatient gets it as is, so this is what tells a new file from an
    // edit.
    const QString id = value("id");
    const QString birth = value("birth_date");

    auto* nameField = field(QStringLiteral("الاسم الكامل"), QStringLiteral("patientName"),
                            p ? value("name") : name, {}, true);
    auto* phone = field(QStringLiteral("الهاتف"), QStringLiteral("patientPhone"), value("phone"));
    // Only the date part is shown: "1990-05-14T00:00" becomes "1990-05-14", and a value shorter
    // than ten characters shows as blank. The user may type an age instead, and that text goes to
    // Clinic::patientValues unchanged.
    auto* birthField =
        field(QStringLiteral("تاريخ الميلاد أو العمر"), QStringLiteral("patientBirth"),
              birth.size() >= 10 ? birth.left(10) : QString(), QStringLiteral("1990-05-14 أو 34"));
    // The first letter is enough for GenderChoice, so a stored "male" selects as "m" does.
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

    // Carries the id out of the save callback to the code after the wait. It is shared so that the
    // callback's copy remains valid however long the dialog keeps it.
    auto saved = std::make_shared<QString>();
    // The callback holds plain pointers to the fields, which is sound only while the dialog that
    // contains them exists; it must not be kept or run beyond that.
    auto* dialog = new kit::FormDialog(
        p ? QStringLiteral("تعديل بيانات ") + value("name") : QStringLiteral("مريض جديد"),
        {pair(nameField, 3, phone, 2), pair(birthField, 1, gender, 1), allergies,
         pair(conditions, 1, medications, 1), address, notes},
        [&clinic, id, saved, nameField, phone, birthField, gender, allergies, conditions,
         medications, address, notes]() -> QCoro::Task<std::optional<QString>> {
            // The texts go in as typed; turning them into storable values is left to
            // Clinic::patientValues.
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
            // Both the conversion and the save can refuse with a ClinicError. Its message becomes
            // the callback's answer and `saved` stays empty; other exceptions are not caught here.
            try {
                const Row values = Clinic::patientValues(input);
                *saved = clinic.savePatient(values, id);
            } catch (const ClinicError& e) {
                co_return e.message();
            }
            co_return std::nullopt;
        },
        theme::dialogWidth::form, QStringLiteral("حفظ"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("patientDialog"));
    // The dialog can be destroyed along with its parent window during the wait, so it is checked
    // before deleteLater.
    QPointer<kit::FormDialog> guard(dialog);
    const bool ok = co_await dialog->ask();
    if (guard) guard->deleteLater();
    // Requires both a confirmed dialog and an id, so callers never get an empty id as a result.
    if (!ok || saved->isEmpty()) co_return std::nullopt;
    co_return *saved;
}

namespace {

// The picker: a search over the patient files, a row per match, and "مريض جديد".
class PatientPicker final : public QDialog {
public:
    // Typing passes through m_search to m_live, which reloads and calls view() to build the rows.
    // A patient is settled in three ways: a row activated, Enter in the search, or addNew(). Each
    // writes m_chosen first and then accepts.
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
        // Without this, Enter in the picker could press this button; the event filter gives Enter
        // its own meaning.
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this] { addNew(); });
        head->addWidget(add);
        col->addLayout(head);

        // The callback uses m_live, which is created further down, so it depends on not being
        // called before the constructor gets there. The text is kept in m_query as well, for
        // naming a new patient.
        m_search = new kit::SearchBox(
            [this](const QString& text) {
                m_query = text;
                m_live->setDeps({text});
            },
            QStringLiteral("الاسم، الهاتف أو رقم الملف…"), kPickerWidth, this);
        m_search->setObjectName(QStringLiteral("pickerSearch"));
        // Lets eventFilter see the keys before the search box handles them.
        m_search->installEventFilter(this);
        col->addWidget(m_search);

        // The loader reads the search text from the first dependency, the one the search callback
        // replaces through setDeps. It starts with an empty text, so the picker opens on the
        // result of an empty search.
        m_live = new kit::Live<Rows>(
            clinic.changes(),
            [&clinic](const QVariantList& deps) -> QCoro::Task<Rows> {
                co_return clinic.searchPatients(deps.value(0).toString(), kPickerLimit);
            },
            [this](const Rows& rows) { return view(rows); }, QVariantList{QString()}, this);
        // A fixed size keeps the picker from jumping as the number of matches changes.
        m_live->setFixedSize(kPickerWidth, kPickerHeight);
        col->addWidget(m_live);
    }

    // The choice outlives the picker, which is deleted after it closes.
    [[nodiscard]] std::shared_ptr<std::optional<Row>> chosen() const { return m_chosen; }

protected:
    // Returning true ends the key press here; everything not handled goes on to QDialog.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_search || event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Down moves the focus into the list. When nothing is loaded yet or the empty state is
        // showing, there is no list and the key is passed on.
        if (key->key() == Qt::Key_Down) {
            if (auto* list =
                    m_live->view() ? m_live->view()->findChild<kit::EntryList*>() : nullptr) {
                list->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
        // Enter in the search takes the first patient found, or, when none is, adds the
        // patient typed: a walk-in is then a name and Enter.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // m_rows is in the order shown, so its first entry is the top row. The keypad flag is
            // masked out above, which lets the keypad's Enter work too, while Shift+Enter or
            // Ctrl+Enter is passed on.
            if (m_rows.isEmpty()) {
                addNew();
            } else {
                *m_chosen = m_rows.first();
                accept();
            }
            // Stops Enter here, so that it does not also act on the search box or a default
            // button.
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // Called for each result that m_live shows. It stores the rows before anything else, also when
    // there are none, because Enter decides from m_rows between choosing and adding.
    QWidget* view(const Rows& rows) {
        m_rows = rows;
        if (rows.isEmpty()) {
            auto* add = kit::button(QStringLiteral("أضفه كمريض جديد"), kit::ButtonKind::Filled);
            add->setObjectName(QStringLiteral("pickerAddMissing"));
            add->setAutoDefault(false);
            connect(add, &QPushButton::clicked, this, [this] { addNew(); });
            return new kit::EmptyState(QStringLiteral("person_search"),
                                       QStringLiteral("لا يوجد مريض بهذا الاسم"), {}, add);
        }
        QList<kit::Entry> entries;
        entries.reserve(rows.size());
        for (const Row& r : rows)
            entries << pickerEntry(r);
        auto* list = new kit::EntryList(entries);
        // The handler keeps its own copy of the rows, so an index from this list still points to
        // the right patient if m_rows is replaced by a newer result.
        connect(list, &kit::EntryList::activated, this, [this, rows](int index) {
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
        // Takes up the spare height, so a few rows stay at the top instead of spreading over the
        // picker.
        innerCol->addStretch(1);
        scroll->setWidget(inner);
        return scroll;
    }

    // A new file named with the search text; the picker answers it at once.
    QCoro::Task<void> addNew() {
        // The picker may be gone by the time the editor closes. No member is touched after the
        // wait until this pointer has been checked.
        QPointer<PatientPicker> self(this);
        Clinic& clinic = m_clinic;
        const QString name = m_query.trimmed();
        QWidget* at = this;
        const std::optional<Row> none;
        const std::optional<QString> id = co_await editPatient(at, clinic, none, name);
        // Cancelling the editor leaves the picker open with its search as it was.
        if (!self || !id) co_return;
        *m_chosen = clinic.patient(*id);
        // The saved patient is read back by id, and the picker closes only if that finds a row;
        // otherwise it stays open without a choice.
        if (*m_chosen) accept();
    }

    // Held by reference, so the clinic must outlive the picker.
    Clinic& m_clinic;
    QString m_query;
    Rows m_rows; // the patients found for the query, in the list's order
    kit::SearchBox* m_search;
    kit::Live<Rows>* m_live;
    // Remains empty unless a patient is settled, which is how closing the picker is told from
    // choosing.
    std::shared_ptr<std::optional<Row>> m_chosen = std::make_shared<std::optional<Row>>();
};

} // namespace

// Answers nullopt when the picker closes without a choice.
QCoro::Task<std::optional<Row>> pickPatient(QWidget* context, Clinic& clinic) {
    auto* picker = new PatientPicker(clinic, context ? context->window() : nullptr);
    // Taken before the wait because the picker must not be used after it; the shared pointer keeps
    // the result alive on its own.
    const auto chosen = picker->chosen();
    co_await kit::openAndWait(picker);
    co_return *chosen;
}
