// DateField input, picker bounds and the write-back of a picked date.
#include "desk/ui/kit/date_field.h"

#include "desk/core/util/text.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/field.h"
#include "desk/ui/kit/formatters.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kit {

namespace {
constexpr int kPickButton = 30;          // the calendar button inside the input
constexpr QSize kCalendarSize(364, 290); // the month grid of the picker
} // namespace

DateField::DateField(const QString& label, DateFieldOptions options, QWidget* parent)
    : QWidget(parent), m_label(label), m_options(std::move(options)) {
    auto* col = vbox(this, Space::Tight);
    if (!label.isEmpty()) col->addWidget(inputLabel(label, this));

    m_line = inputLine(this);
    // Keeps year, month and day in left-to-right order inside a right-to-left form. The layout
    // inside the input follows this direction too, so the stretch followed by the button puts the
    // button at the right edge.
    m_line->setLayoutDirection(Qt::LeftToRight);
    m_line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_line->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    m_line->setValidator(new DateFormatter(m_line));
    // Sends the input's focus and press events through eventFilter(), which decides when a click
    // opens the picker.
    m_line->installEventFilter(this);

    // The calendar button stands inside the input at its start (the right edge).
    m_calendar = iconButton(QStringLiteral("calendar_today"), QStringLiteral("التقويم"), m_line);
    // The button does not take the keyboard focus, neither by a click nor by Tab.
    m_calendar->setFocusPolicy(Qt::NoFocus);
    m_calendar->setFixedSize(kPickButton, kPickButton);
    auto* inside = new QHBoxLayout(m_line);
    inside->setContentsMargins(Insets::sides(Space::XS, Space::None).margins());
    inside->addStretch(1);
    inside->addWidget(m_calendar);
    // The right margin of 38 is the button's 30 plus 8, so that the typed text does not run
    // beneath it.
    m_line->setTextMargins(8, 0, 38, 0);
    // A QCoro task starts at once and runs on when its Task object is dropped, so nothing has to
    // await pick() here.
    connect(m_calendar, &QPushButton::clicked, this, [this] { pick(); });
    // textEdited reports the user's typing and not setText(), so setText() on the field stays
    // silent and pick() has to call onChanged itself.
    connect(m_line, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (m_options.onChanged) m_options.onChanged(t);
    });
    col->addWidget(m_line);
}

QString DateField::text() const {
    return m_line->text();
}
void DateField::setText(const QString& text) {
    m_line->setText(text);
}

void DateField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again each time a hidden page returns; the flag gives the focus on the
    // first one alone, so later ones leave it where the user put it.
    if (m_options.autofocus && !m_focused) {
        m_focused = true;
        // Waits for the event loop so that showing is finished first; with the input as context,
        // the call is dropped if the input is destroyed.
        QTimer::singleShot(0, m_line, [line = m_line] { line->setFocus(Qt::OtherFocusReason); });
    }
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // A click into the input while it has no focus opens the picker; a click while it has
    // the focus lets the user type. The toolkit hands the focus over before the press itself
    // arrives, so a focus that came by the mouse marks the press that follows as the first.
    if (watched != m_line) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Traced: a click into the unfocused input sets the flag, and the press after it opens the
        // picker. A second click brings no FocusIn, finds the flag cleared and the focus present,
        // and just places the cursor. Focus gained by Tab leaves the flag false, so a click after
        // it does not open the picker either.
        m_focusByPress = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason;
        break;
    case QEvent::FocusOut:
        m_focusByPress = false;
        break;
    case QEvent::MouseButtonPress: {
        const bool first = m_focusByPress || !m_line->hasFocus();
        // Cleared on a press of any button, so that one arrival of focus marks one press at most.
        m_focusByPress = false;
        // Opening is put off until the press has been fully handled, so the dialog does not appear
        // in the middle of the input's mouse handling.
        if (first && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, [this] { pick(); });
        break;
    }
    default:
        break;
    }
    // The event is watched, not consumed, so the input still handles it as usual.
    return QWidget::eventFilter(watched, event);
}

namespace {

// The toolkit's date picker between `earliest` and `latest`, opened on `start`, in the
// theme's quiet look; `picked` follows the selection.
QDialog* datePickerDialog(QWidget* parent, const QString& heading, QDate start, QDate earliest,
                          QDate latest, const std::shared_ptr<QDate>& picked) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(heading);
    auto* col = vbox(dialog, Space::M, Insets{Space::Loose, Space::L, Space::Loose, Space::L});
    if (!heading.isEmpty())
        col->addWidget(
            label(heading, theme::font(theme::Type::Heading, theme::Weight::Semibold), theme::ink));
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setDateRange(earliest, latest);
    // Both callers bring `start` into the range beforehand, so the calendar opens on exactly that
    // day.
    calendar->setSelectedDate(start);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    calendar->setGridVisible(false);
    calendar->setFont(theme::font(theme::Type::Label));
    calendar->setFixedSize(kCalendarSize);
    // The view is found by the toolkit's internal object name; if the lookup fails, the calendar
    // keeps its standard columns and still works. The navigation bar below is handled the same
    // way.
    if (auto* view = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) {
        view->horizontalHeader()->setMinimumSectionSize(24);
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    // The toolkit shows weekend days in red by default; this gives them the same ink as the
    // others.
    QTextCharFormat plain;
    plain.setForeground(theme::ink);
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, plain);
    QTextCharFormat header;
    header.setForeground(theme::muted);
    calendar->setHeaderTextFormat(header);
    // A quiet navigation bar instead of the toolkit's highlight-coloured one.
    if (auto* nav = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette p = nav->palette();
        p.setColor(QPalette::Highlight, theme::tinted);
        p.setColor(QPalette::Window, theme::tinted);
        p.setColor(QPalette::HighlightedText, theme::ink);
        p.setColor(QPalette::ButtonText, theme::ink);
        p.setColor(QPalette::WindowText, theme::ink);
        nav->setPalette(p);
        for (QWidget* child : nav->findChildren<QWidget*>())
            child->setPalette(p);
    }
    col->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    theme::setButtonKind(buttons->button(QDialogButtonBox::Ok), ButtonKind::Filled);
    theme::setButtonKind(buttons->button(QDialogButtonBox::Cancel), ButtonKind::Text);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A double click or Enter on a day accepts at once, without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    col->addWidget(buttons);
    *picked = start;
    // `picked` already holds `start`, so OK without a new choice answers the opening date. The
    // date is shared with the waiting caller, which can read it after the dialog has closed
    // without touching the calendar.
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, dialog,
                     [picked, calendar] { *picked = calendar->selectedDate(); });
    return dialog;
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QString heading, QDate start,
                                           QDate first, QDate last) {
    // std::clamp requires `first` not to be later than `last`; callers must keep that order. A
    // start before the range becomes `first`, one after it `last`.
    start = std::clamp(start, first, last);
    auto picked = std::make_shared<QDate>(start);
    QDialog* dialog = datePickerDialog(context ? context->window() : nullptr, heading, start, first,
                                       last, picked);
    const int result = co_await openAndWait(dialog);
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *picked;
}

QCoro::Task<void> DateField::pick() {
    // No reset is needed: m_picker is a QPointer and turns null when openAndWait() has the dialog
    // deleted. Until that deletion runs, further calls are still ignored.
    if (m_picker) co_return;
    const QDate today = QDate::currentDate();
    // Without given bounds the picker spans from 1 January a hundred years back to 1 January five
    // years ahead.
    const QDate earliest = m_options.first.value_or(QDate(today.year() - 100, 1, 1));
    const QDate latest = m_options.last.value_or(QDate(today.year() + 5, 1, 1));
    // The opening date is the typed one if it parses as a full date, else `initial`, else today. A
    // half-typed date fails to parse and falls through; the result is then brought within the
    // bounds.
    QDate start = QDate::fromString(util::latinDigits(m_line->text().trimmed()), Qt::ISODate);
    if (!start.isValid()) start = m_options.initial.value_or(today);
    if (start < earliest) start = earliest;
    if (start > latest) start = latest;

    auto picked = std::make_shared<QDate>(start);
    auto* dialog = datePickerDialog(window(), m_label, start, earliest, latest, picked);
    m_picker = dialog;

    // The field may be destroyed while the picker is open, and the coroutine resumes regardless.
    // `self` must therefore be tested before any member is touched.
    QPointer<DateField> self(this);
    const int result = co_await openAndWait(dialog);
    if (!self || result != QDialog::Accepted) co_return;
    const QString text = picked->toString(QStringLiteral("yyyy-MM-dd"));
    m_line->setText(text);
    // setText() does not emit textEdited, so the owner is told of the picked date here.
    if (m_options.onChanged) m_options.onChanged(text);
    // The reason is not the mouse, so eventFilter() leaves its flag unset and the next click lets
    // the user type instead of reopening the picker.
    m_line->setFocus(Qt::OtherFocusReason);
}

} // namespace kit
