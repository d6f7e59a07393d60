// PregnancyPanel: the live view of the patient's current pregnancy and its two dialogs.
#include "clinic/ui/care/pregnancy_panel.h"

#include "clinic/core/care/pregnancy.h"
#include "clinic/core/repo/clinic.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Given to both dialogs, so that editing and ending a pregnancy open at the same width.
constexpr int kDialogWidth = 520;
// The days before today the last period may be chosen from.
constexpr int kPeriodDays = 320;

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// Lays widgets side by side, each with its stretch: {rh, 1} and {risks, 2} split the width about
// one to two. Top alignment keeps the fields level when one of them is taller than its neighbours.
QWidget* row(const QList<QPair<QWidget*, int>>& parts) {
    auto* box = new QWidget;
    auto* r = kit::hbox(box, theme::Space::M);
    for (const auto& [w, stretch] : parts)
        r->addWidget(w, stretch, Qt::AlignTop);
    return box;
}

// The value is set as text, and an empty one leaves the field blank instead of showing 0.
kit::Field* countField(const QString& label, const QString& name, const QString& value) {
    kit::FieldOptions o;
    o.number = true;
    auto* f = new kit::Field(label, o);
    f->setObjectName(name);
    f->setText(value);
    return f;
}

} // namespace

// Of the patient row only the id is kept; the pregnancy itself is read by the Live, so the panel
// does not hold on to a row that may have changed.
PregnancyPanel::PregnancyPanel(Clinic& clinic, Row patient, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_patientId(text(patient, "id")) {
    setObjectName(QStringLiteral("pregnancyPanel"));
    Clinic* repo = &clinic;
    // The id travels as the dependency and the clinic as a pointer, so the loader does not touch
    // the panel. A patient without a pregnancy comes back as an empty optional, which _view has to
    // handle.
    m_live = new kit::Live<std::optional<Row>>(
        clinic.changes(),
        [repo](const QVariantList& deps) -> QCoro::Task<std::optional<Row>> {
            co_return Pregnancy::current(*repo, deps.value(0).toString());
        },
        [this](const std::optional<Row>& p) { return _view(p); }, QVariantList{m_patientId});
    kit::vbox(this)->addWidget(m_live);
}

// There are three cases: an active pregnancy shows its figures with the edit and end buttons, an
// ended one shows a line about its end, and none shows a plain note. The last two share a branch
// and offer a new record.
QWidget* PregnancyPanel::_view(const std::optional<Row>& pregnancy) {
    // The click handlers pass this on as the context of a dialog. It turns null if the panel is
    // gone, and both dialogs accept a null context.
    const QPointer<QWidget> self(this);
    Clinic* repo = &m_clinic;
    const QString patientId = m_patientId;
    auto* body = new QWidget;
    auto* col = kit::vbox(body, theme::Space::M);
    QWidget* trailing = nullptr;
    if (pregnancy && Pregnancy::active(*pregnancy)) {
        // A copy, because the handlers below outlive the `pregnancy` reference. edit and end take
        // the row by value in turn, so a dialog keeps its own even if this view is rebuilt beneath
        // it.
        const Row p = *pregnancy;
        auto* actions = new QWidget;
        auto* buttons = kit::hbox(actions, theme::Space::XS);
        auto* edit =
            kit::button(QStringLiteral("تعديل"), kit::ButtonKind::Text, QStringLiteral("edit"));
        edit->setObjectName(QStringLiteral("editPregnancy"));
        connect(edit, &QPushButton::clicked, this,
                [self, repo, patientId, p] { PregnancyPanel::edit(self, *repo, patientId, p); });
        auto* ended = kit::button(QStringLiteral("انتهى الحمل"), kit::ButtonKind::Text,
                                  QStringLiteral("task_alt"));
        ended->setObjectName(QStringLiteral("endPregnancy"));
        connect(ended, &QPushButton::clicked, this,
                [self, repo, p] { PregnancyPanel::end(self, *repo, p); });
        buttons->addWidget(edit);
        buttons->addWidget(ended);
        trailing = actions;

        // The age is worked out from the expected date and today's date when the view is built.
        // Without a usable expected date there is no age: the card shows a dash and leaves out the
        // trimester.
        const auto age = Pregnancy::age(p.value(QStringLiteral("edd")), QDate::currentDate());
        auto* ageCard = new kit::StatCard(
            QStringLiteral("عمر الحمل"), age ? Pregnancy::ageText(*age) : QStringLiteral("—"),
            QStringLiteral("pregnant_woman"), theme::pregnancy,
            age ? QStringLiteral("الثلث ") + QString::number(age->trimester) : QString());
        ageCard->setObjectName(QStringLiteral("gestationalAge"));
        // Parsed separately from the age, so each card falls back to its own dash.
        const auto edd = util::parseDate(p.value(QStringLiteral("edd")));
        auto* eddCard = new kit::StatCard(QStringLiteral("الولادة المتوقعة"),
                                          edd ? edd->toString(QStringLiteral("yyyy/MM/dd"))
                                              : QStringLiteral("—"),
                                          QStringLiteral("event"), theme::brand);
        eddCard->setObjectName(QStringLiteral("expectedDelivery"));
        auto* cards = new QHBoxLayout;
        cards->setSpacing(theme::px(theme::Space::M));
        cards->addWidget(ageCard, 1);
        cards->addWidget(eddCard, 1);
        col->addLayout(cards);

        auto* formula = kit::label(Pregnancy::formula(p),
                                   theme::font(theme::Type::Body, theme::Weight::Bold), theme::ink);
        formula->setObjectName(QStringLiteral("obstetricFormula"));
        // The formula reads left to right, as it is written everywhere.
        formula->setLayoutDirection(Qt::LeftToRight);
        // U+2066 opens a left-to-right isolate and U+2069 closes it. They keep the letters and
        // numbers of the formula in order inside right-to-left text, and the two must stay paired.
        // This replaces the bare text the label was made with.
        formula->setText(QChar(0x2066) + Pregnancy::formula(p) + QChar(0x2069));
        formula->setAlignment(kit::startAlignment());
        col->addWidget(formula);
        // Trimmed first, so a field holding nothing but spaces does not leave a red heading with
        // no risks after it.
        if (const QString risks = text(p, "risks").trimmed(); !risks.isEmpty()) {
            auto* r = kit::label(QStringLiteral("عوامل خطورة: ") + risks,
                                 theme::font(theme::Type::Body), theme::danger, true);
            r->setObjectName(QStringLiteral("pregnancyRisks"));
            col->addWidget(r);
        }
    } else {
        // A pregnancy that reaches this branch has failed the active test above, so endedLine is
        // asked only about one that is not active.
        auto* line = kit::label(pregnancy ? Pregnancy::endedLine(*pregnancy)
                                          : QStringLiteral("لا حمل مسجّل."),
                                theme::font(theme::Type::Hint), theme::muted, true);
        line->setObjectName(QStringLiteral("pregnancyNote"));
        col->addWidget(line);
        auto* add = kit::button(QStringLiteral("تسجيل حمل"), kit::ButtonKind::Outlined,
                                QStringLiteral("add"));
        add->setObjectName(QStringLiteral("newPregnancy"));
        connect(add, &QPushButton::clicked, this, [self, repo, patientId] {
            // No row is passed, even when an ended pregnancy is on show: the button starts a new
            // record and does not reopen the old one.
            PregnancyPanel::edit(self, *repo, patientId, std::nullopt);
        });
        col->addWidget(add, 0, kit::startAlignment());
    }
    return new kit::Panel(QStringLiteral("متابعة الحمل"), body, trailing);
}

// One dialog for both uses: a given row is edited, none starts a new record. The result says
// whether it was saved. The id and the row are taken by value because the coroutine waits for the
// user, while `context` is read just once, before the wait.
QCoro::Task<bool> PregnancyPanel::edit(QWidget* context, Clinic& clinic, QString patientId,
                                       std::optional<Row> pregnancy) {
    // An empty row stands in for a new pregnancy, so the fields below can be filled by the same
    // code in both uses.
    const Row p = pregnancy.value_or(Row{});
    const QDate today = QDate::currentDate();
    kit::DateFieldOptions lmpOptions;
    lmpOptions.first = today.addDays(-kPeriodDays);
    lmpOptions.last = today;
    lmpOptions.autofocus = true;
    auto* lmp = new kit::DateField(QStringLiteral("آخر دورة"), lmpOptions);
    lmp->setObjectName(QStringLiteral("lmp"));
    // Ten characters are the length of yyyy-MM-dd. A stored value with a time behind the date is
    // cut to the date, and a shorter one leaves the field blank.
    if (text(p, "lmp").size() >= 10) lmp->setText(text(p, "lmp").left(10));
    // A plain text field, not tied to the last period within the dialog: both texts go to
    // Pregnancy::values as they stand when the form is saved.
    auto* edd = new kit::Field(QStringLiteral("الولادة المتوقعة (يُحسب وحده)"));
    edd->setObjectName(QStringLiteral("edd"));
    if (text(p, "edd").size() >= 10) edd->setText(text(p, "edd").left(10));
    // A new record starts with blank counts, not zeros, so a count nobody entered can be told from
    // a 0 that was typed. An existing one shows its stored numbers.
    const auto count = [&p, &pregnancy](const char* key) {
        return pregnancy ? QString::number(util::i(p.value(QLatin1String(key)))) : QString();
    };
    auto* g = countField(QStringLiteral("حمول G"), QStringLiteral("gravida"), count("gravida"));
    auto* para = countField(QStringLiteral("ولادات P"), QStringLiteral("para"), count("para"));
    auto* a =
        countField(QStringLiteral("إجهاضات A"), QStringLiteral("abortions"), count("abortions"));
    auto* l = countField(QStringLiteral("أحياء L"), QStringLiteral("living"), count("living"));
    kit::FieldOptions rhOptions;
    rhOptions.hint = QStringLiteral("+ أو −");
    auto* rh = new kit::Field(QStringLiteral("زمرة Rh"), rhOptions);
    rh->setObjectName(QStringLiteral("rh"));
    rh->setText(text(p, "rh"));
    auto* risks = new kit::Field(QStringLiteral("عوامل الخطورة"));
    risks->setObjectName(QStringLiteral("risks"));
    risks->setText(text(p, "risks"));

    const QString id = text(p, "id");
    Clinic* repo = &clinic;
    // Copies the field pointers, both ids and the clinic's address, so it does not depend on this
    // function's parameters. The fields must still exist when it runs, which ties it to the life
    // of the dialog that holds them.
    auto save = [=]() -> QCoro::Task<std::optional<QString>> {
        Pregnancy::Form form{lmp->text(), edd->text(), g->text(),  para->text(),
                             a->text(),   l->text(),   rh->text(), risks->text()};
        auto values = Pregnancy::values(form);
        // The variant holds either a text naming the problem or the row to store. Returning the
        // text here skips the save, and it also makes the std::get<Row> below valid, since that
        // would throw on a text.
        if (const auto* problem = std::get_if<QString>(&values)) co_return *problem;
        // The id is the one of the row being edited, and a new record has none to give; the
        // patient's id goes along in both cases.
        Pregnancy::save(*repo, patientId, std::get<Row>(values), id);
        co_return std::nullopt;
    };
    // Guarded because the dialog's parent is the window, which may close and destroy it while ask
    // is pending. The window is chosen over the panel so that the dialog does not vanish with a
    // panel that is replaced meanwhile.
    QPointer<kit::FormDialog> dialog = new kit::FormDialog(
        pregnancy ? QStringLiteral("تعديل الحمل") : QStringLiteral("تسجيل حمل"),
        {row({{lmp, 1}, {edd, 1}}), row({{g, 1}, {para, 1}, {a, 1}, {l, 1}}),
         row({{rh, 1}, {risks, 2}})},
        save, kDialogWidth, QStringLiteral("حفظ"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("pregnancyDialog"));
    const bool saved = co_await dialog->ask();
    // Deleted through the event loop, so a handler of the dialog that is still running can return
    // first. If the window has already destroyed it, the pointer is null and nothing is left to
    // do.
    if (dialog) dialog->deleteLater();
    co_return saved;
}

// Works like edit with a single field, but on a pregnancy that must already exist, as its id is
// all that tells Pregnancy::end which one to close.
QCoro::Task<bool> PregnancyPanel::end(QWidget* context, Clinic& clinic, Row pregnancy) {
    kit::FieldOptions o;
    // The hint gives examples and not a fixed list; the outcome is free text.
    o.hint = QStringLiteral("ولادة طبيعية، قيصرية، إجهاض…");
    o.autofocus = true;
    auto* outcome = new kit::Field(QStringLiteral("النتيجة"), o);
    outcome->setObjectName(QStringLiteral("outcome"));
    const QString id = text(pregnancy, "id");
    Clinic* repo = &clinic;
    // Unlike edit's save, this one has no checking step: the text is passed on as typed, an empty
    // one included, and no problem text is ever returned. A failure can leave it only as an
    // exception from Pregnancy::end.
    auto save = [=]() -> QCoro::Task<std::optional<QString>> {
        Pregnancy::end(*repo, id, outcome->text());
        co_return std::nullopt;
    };
    QPointer<kit::FormDialog> dialog =
        new kit::FormDialog(QStringLiteral("انتهاء الحمل"), {outcome}, save, kDialogWidth,
                            QStringLiteral("حفظ"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("endPregnancyDialog"));
    const bool saved = co_await dialog->ask();
    // The same guard as in edit, for a window closed during the wait.
    if (dialog) dialog->deleteLater();
    co_return saved;
}
