// The booking dialog: patient, day, service, the time chips with the busy ones greyed, a
// note, and the save through Clinic::book.
#include "clinic/ui/flows/book_dialog.h"

#include "clinic/core/read/clinic_lists.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/flows/patient_flows.h"
#include "desk/core/db/local_db.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/chip_keys.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dropdown.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/flow_layout.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {

// Besides sizing the dialog, this is the width fillChips uses to work out how tall the wrapped
// time chips are, so both must stay the same value.
constexpr int kDialogWidth = theme::dialogWidth::wide;
constexpr int kChipWidth = 74;

// The text form doubles as the key for a time: chips are matched to the busy set and to the
// selection by this string, so 9:05 must read "09:05" everywhere.
QString hhmm(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

// One instance is shared by the save callback, the button handlers and the two choosing
// coroutines, so whatever one of them writes the others see. Widgets show this state but are not
// read back for it; only the note is taken from its field at saving.
struct BookState {
    std::optional<Row> patient;
    QDate day;
    std::optional<QTime> selected;
    // The time the dialog was opened with. It outlives a change of day, which clears `selected`
    // only, so it is still offered among the new day's times.
    std::optional<QTime> given;
    // Stays unset until the dropdown reports a choice; the save then passes an empty id.
    std::optional<QString> serviceId;
    // Busy times of `day` as "HH:mm" text. Replace it whenever `day` changes, before the chips are
    // rebuilt.
    QSet<QString> busy;
};

QString patientText(const std::optional<Row>& p) {
    if (!p) return QStringLiteral("اختر المريض");
    return util::s(p->value(QStringLiteral("name"))) + QStringLiteral(" — ملف ") +
           util::s(p->value(QStringLiteral("file_no")));
}

// The parts of the open dialog that change with its state.
struct BookView {
    // The widgets belong to the dialog and can be destroyed while a coroutine waits. QPointer
    // turns null then, which is what the checks after each co_await rely on.
    QPointer<kit::FormDialog> dialog;
    QPointer<QLabel> title;
    QPointer<QPushButton> patient;
    QPointer<QPushButton> day;
    QPointer<QWidget> chips;
    // Not owned; the clinic has to outlive the dialog and any coroutine started from it.
    Clinic* clinic = nullptr;
};

void showTitle(const BookView& v, const BookState& s) {
    const QString title = bookTitle(s.day, s.given.has_value(), s.selected);
    if (v.title) v.title->setText(title);
    if (v.dialog) v.dialog->setWindowTitle(title);
}

// Rebuilds the time chips for the state's day, busy set and selection.
void fillChips(const std::shared_ptr<BookView>& v, const std::shared_ptr<BookState>& s) {
    if (!v->chips) return;
    QLayout* flow = v->chips->layout();
    // takeAt only detaches the layout item, so the chip and the item are deleted separately.
    // Deleting the chips at once also keeps old ones out of the findChildren search in the click
    // handler.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QTime> times = bookSlots(v->clinic->hours(), v->clinic->slotMinutes(), s->given,
                                         s->day, QDateTime::currentDateTime());
    for (const QTime& t : times) {
        auto* chip = kit::button(hhmm(t), kit::ButtonKind::Chip, {}, v->chips);
        chip->setObjectName(QStringLiteral("timeChip"));
        chip->setCheckable(true);
        chip->setFixedWidth(kChipWidth);
        const bool busy = s->busy.contains(hhmm(t));
        chip->setEnabled(!busy);
        chip->setChecked(s->selected && hhmm(*s->selected) == hhmm(t));
        const std::shared_ptr<BookView> view = v;
        // A second click on the chosen chip has already unchecked it when this runs; the loop
        // checks it again, so a time once picked can be swapped but not cleared. The chip is the
        // connection's context, so the handler goes away with it.
        QObject::connect(chip, &QPushButton::clicked, chip, [view, s, t] {
            s->selected = t;
            for (QPushButton* other : view->chips->findChildren<QPushButton*>())
                other->setChecked(other->text() == hhmm(t));
            showTitle(*view, *s);
        });
        flow->addWidget(chip);
    }
    // The arrow keys move among the times and never leave them for the service box.
    kit::chipKeys(v->chips);
    // The dialog sizes its scrolling column by its parts' minimum heights.
    v->chips->setMinimumHeight(flow->heightForWidth(kDialogWidth));
}

// The shared pointers are taken by value so that view and state live in the coroutine while the
// picker is open. Closing the picker without a choice keeps the earlier patient.
QCoro::Task<void> choosePatient(std::shared_ptr<BookView> v, std::shared_ptr<BookState> s) {
    QWidget* context = v->dialog;
    Clinic& clinic = *v->clinic;
    const std::optional<Row> chosen = co_await pickPatient(context, clinic);
    if (!chosen || !v->patient) co_return;
    s->patient = chosen;
    v->patient->setText(patientText(s->patient));
}

// Offers days from today to one year ahead. A cancelled pick, or a dialog gone in the meantime,
// changes nothing.
QCoro::Task<void> chooseDay(std::shared_ptr<BookView> v, std::shared_ptr<BookState> s) {
    QWidget* context = v->dialog;
    const QDate today = QDate::currentDate();
    const QString heading = QStringLiteral("اختر اليوم");
    const QDate start = s->day;
    const QDate last = today.addYears(1);
    const std::optional<QDate> picked =
        co_await kit::pickDate(context, heading, start, today, last);
    if (!picked || !v->dialog) co_return;
    s->busy = busyTimes(*v->clinic, *picked);
    s->day = *picked;
    // A time picked for the old day may be taken on the new one, so it has to be picked again: the
    // save refuses until then and the title falls back to the plain one.
    s->selected.reset();
    // Noon only serves to make a date-time that lies within the day, clear of clock changes around
    // midnight.
    if (v->day) v->day->setText(util::longDate(QDateTime(s->day, QTime(12, 0))));
    fillChips(v, s);
    showTitle(*v, *s);
}

} // namespace

// `hours` counts minutes from midnight and its end is excluded: (540, 600) with a slot of 20 gives
// 09:00, 09:20 and 09:40, not 10:00. `slot` must be above zero or the loop would not advance.
QList<QTime> bookSlots(QPair<int, int> hours, int slot, std::optional<QTime> at, const QDate& day,
                       const QDateTime& now) {
    QList<QTime> times;
    for (int m = hours.first; m < hours.second; m += slot)
        times << QTime(m / 60 % 24, m % 60);
    // Seconds are dropped before comparing, so 09:20:30 counts as the 09:20 slot, while 09:10 is
    // put in front of the list.
    if (at) {
        const QTime given(at->hour(), at->minute());
        if (!times.contains(given)) times.prepend(given);
    }
    // Runs after the given time is added, so that one is filtered too. At 09:20:45 the present
    // minute is 560: 09:00 (540) goes and 09:20 (560) stays. Other days are left whole.
    if (day == now.date()) {
        const int present = now.time().hour() * 60 + now.time().minute();
        times.removeIf([present](const QTime& t) { return t.hour() * 60 + t.minute() < present; });
    }
    return times;
}

QString bookTitle(const QDate& day, bool opened, std::optional<QTime> selected) {
    // A dialog opened without a time keeps the plain title even after a chip is picked.
    if (!opened || !selected) return QStringLiteral("حجز موعد");
    return QStringLiteral("حجز ") + util::longDate(QDateTime(day, QTime(12, 0))) +
           QStringLiteral(" · ") + hhmm(*selected);
}

// The order matters: the state and its busy set come first, then the view's chips, then fillChips,
// and only then the dialog, whose handlers need the finished view.
QCoro::Task<void> bookDialog(QWidget* context, Clinic& clinicRef, std::optional<QTime> at,
                             std::optional<QDate> day, std::optional<Row> patient) {
    Clinic* clinic = &clinicRef;
    auto s = std::make_shared<BookState>();
    s->patient = patient;
    s->day = day.value_or(QDate::currentDate());
    if (at) {
        s->given = QTime(at->hour(), at->minute());
        s->selected = s->given;
    }
    s->busy = busyTimes(*clinic, s->day);

    auto v = std::make_shared<BookView>();
    v->clinic = clinic;
    auto* patientButton = kit::button(patientText(s->patient), kit::ButtonKind::Outlined,
                                      QStringLiteral("person_search"));
    patientButton->setObjectName(QStringLiteral("bookPatient"));
    v->patient = patientButton;

    auto* dayRow = new QWidget;
    auto* line = new QHBoxLayout(dayRow);
    line->setContentsMargins(QMargins());
    line->setSpacing(theme::px(theme::Space::M));
    auto* dayButton = kit::button(util::longDate(QDateTime(s->day, QTime(12, 0))),
                                  kit::ButtonKind::Outlined, QStringLiteral("calendar_today"));
    dayButton->setObjectName(QStringLiteral("bookDay"));
    v->day = dayButton;
    line->addWidget(dayButton, 1);
    QList<QPair<QString, QString>> services;
    for (const Row& sv : loadServices(*clinic, true))
        services << qMakePair(util::s(sv.value(QStringLiteral("id"))),
                              util::s(sv.value(QStringLiteral("name"))) + QStringLiteral(" · ") +
                                  Money::fmt(sv.value(QStringLiteral("price"))));
    // Each pair is the service id and its label with the price; nothing is chosen at first, so the
    // service stays optional.
    auto* service = new kit::Dropdown(QString(), std::nullopt, services,
                                      [s](const QString& key) { s->serviceId = key; });
    service->setObjectName(QStringLiteral("bookService"));
    service->combo()->setPlaceholderText(QStringLiteral("الخدمة (اختياري)"));
    line->addWidget(service, 1);

    auto* caption =
        kit::label(QStringLiteral("الوقت (الرمادي محجوز)"),
                   theme::font(theme::Type::Label, theme::Weight::Medium), theme::muted);
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("bookChips"));
    new FlowLayout(chips, theme::px(theme::Space::S));
    v->chips = chips;
    auto* notes = new kit::Field(QStringLiteral("ملاحظات"));
    notes->setObjectName(QStringLiteral("bookNotes"));

    QPointer<kit::Field> notesRef(notes);
    // Answers a message when the patient or the time is missing, and nullopt once the booking is
    // made.
    const kit::FormDialog::Save save = [clinic, s,
                                        notesRef]() -> QCoro::Task<std::optional<QString>> {
        if (!s->patient) co_return QStringLiteral("اختر المريض.");
        if (!s->selected) co_return QStringLiteral("اختر الوقت.");
        const QDateTime start(s->day, QTime(s->selected->hour(), s->selected->minute()));
        clinic->book(util::s(s->patient->value(QStringLiteral("id"))), start,
                     notesRef ? notesRef->text().trimmed() : QString(),
                     s->serviceId.value_or(QString()));
        co_return std::nullopt;
    };
    // Filled before the dialog is built so that the chips' minimum height is already set when the
    // dialog takes them in.
    fillChips(v, s);
    auto* dialog =
        new kit::FormDialog(bookTitle(s->day, s->given.has_value(), s->selected),
                            {patientButton, dayRow, caption, chips, notes}, save, kDialogWidth,
                            QStringLiteral("حجز"), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("bookDialog"));
    v->dialog = dialog;
    // Only direct children are searched, so labels nested deeper, such as the time caption, are
    // not mistaken for the title. When none is found, showTitle skips it.
    v->title = dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    showTitle(*v, *s);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // Task object.
    QObject::connect(patientButton, &QPushButton::clicked, dialog, [v, s] { choosePatient(v, s); });
    QObject::connect(dayButton, &QPushButton::clicked, dialog, [v, s] { chooseDay(v, s); });

    // The parent window may destroy the dialog during the wait, so it is deleted only if it still
    // exists.
    QPointer<kit::FormDialog> guard(dialog);
    co_await dialog->ask();
    if (guard) guard->deleteLater();
}
