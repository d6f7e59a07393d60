// TodayScreen: the page frame of both modes, day navigation, the agenda list, walk-ins; the
// status pill and the WhatsApp link.
#include "clinic/ui/today/today_screen.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/agenda/day_grid.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/flows/patient_flows.h"
#include "clinic/ui/today/queue_keys.h"
#include "clinic/ui/today/queue_view.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/text.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/date_field.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kReminderColumn = 90;

QString text(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

} // namespace

// The shortcut is a child of the screen and the screen is the connection's context, so `run` may
// capture `this`: neither outlives it.
void TodayScreen::_bindKey(const QKeySequence& keys, std::function<void()> run) {
    // Bound to this screen: the key does nothing while another module's page is shown, or
    // while a screen opened from here stands above it.
    auto* key = new QShortcut(keys, this);
    // Qt's default context is the whole window, where the key would also fire with the focus
    // outside this screen.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this, std::move(run));
}

// The order of the steps matters. The header's buttons and the key handler come first, then the
// reminders, then the Live view, whose first build may run inside its own constructor. The page
// frame comes after the Live view because it takes it as content, and the day's texts are set
// last, when the labels they go to exist.
TodayScreen::TodayScreen(Clinic& clinic, bool agenda, QWidget* parent)
    : QWidget(parent), m_clinic(clinic), m_agenda(agenda), m_day(QDateTime::currentDateTime()) {
    setObjectName(agenda ? QStringLiteral("agendaScreen") : QStringLiteral("todayScreen"));
    QList<QWidget*> actions;
    if (agenda) {
        auto* toggle = new QWidget;
        auto* segments = kit::hbox(toggle, theme::Space::None);
        // The group is exclusive by default, so one of the two chips is checked at any time.
        auto* group = new QButtonGroup(toggle);
        const struct {
            const char16_t* label;
            const char* icon;
            const char* name;
            bool grid;
        } views[] = {{u"جدول", "calendar_view_day", "gridToggle", true},
                     {u"قائمة", "view_list", "listToggle", false}};
        for (const auto& v : views) {
            auto* b = kit::button(QString::fromUtf16(v.label), kit::ButtonKind::Chip,
                                  QString::fromLatin1(v.icon));
            b->setObjectName(QString::fromLatin1(v.name));
            b->setCheckable(true);
            b->setChecked(v.grid);
            group->addButton(b);
            segments->addWidget(b);
            // Copied out of `v` because the handler runs long after the local array is gone.
            const bool grid = v.grid;
            connect(b, &QPushButton::clicked, this, [this, grid] { setGridView(grid); });
        }
        actions << toggle;
        auto* back =
            kit::iconButton(QStringLiteral("chevron_right"), QStringLiteral("اليوم السابق"));
        back->setObjectName(QStringLiteral("dayBack"));
        connect(back, &QPushButton::clicked, this,
                [this] { setShownDay(m_day.addSecs(-24 * 3600)); });
        // Made without a text; _dayChanged() fills it at the end of the constructor and at each
        // change of day.
        m_dayButton = kit::button(QString(), kit::ButtonKind::Outlined);
        m_dayButton->setObjectName(QStringLiteral("dayButton"));
        connect(m_dayButton, &QPushButton::clicked, this, [this] { _pickDay(); });
        auto* forward =
            kit::iconButton(QStringLiteral("chevron_left"), QStringLiteral("اليوم التالي"));
        forward->setObjectName(QStringLiteral("dayForward"));
        connect(forward, &QPushButton::clicked, this,
                [this] { setShownDay(m_day.addSecs(24 * 3600)); });
        actions << back << m_dayButton << forward;
    } else {
        // What is typed to find a patient shows beside the header's buttons while it counts.
        auto* echo = new kit::Pill(QString(), theme::brand);
        echo->setObjectName(QStringLiteral("typedEcho"));
        // Made in queue mode alone, so the tests of `m_keys` further down also tell the two modes
        // apart.
        m_keys = new today::QueueKeys(this, echo);
        auto* walk = kit::button(QStringLiteral("مريض بدون موعد"), kit::ButtonKind::Outlined,
                                 QStringLiteral("directions_walk"));
        walk->setObjectName(QStringLiteral("walkIn"));
        walk->setToolTip(QStringLiteral("مريض بدون موعد (Ctrl+N)"));
        connect(walk, &QPushButton::clicked, this, [this] { walkIn(); });
        actions << echo << walk;
        _bindKey(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { walkIn(); });
    }
    auto* book =
        kit::button(QStringLiteral("حجز موعد"), kit::ButtonKind::Filled, QStringLiteral("add"));
    book->setObjectName(QStringLiteral("bookButton"));
    book->setToolTip(QStringLiteral("حجز موعد (Ctrl+B)"));
    connect(book, &QPushButton::clicked, this, [this] { _book(); });
    actions << book;
    // Bound in both modes, while Ctrl+N belongs to the queue.
    _bindKey(QKeySequence(Qt::CTRL | Qt::Key_B), [this] { _book(); });

    using DayLive = kit::Live<Rows>;
    Clinic* repo = &m_clinic;
    // There is no co_await in it, so the day is read in one go and may be ready before the Live
    // constructor returns. Only the first dependency, the date, is used here.
    auto load = [repo](const QVariantList& deps) -> QCoro::Task<Rows> {
        co_return repo->day(deps.value(0).toDate());
    };
    // Reads the mode, the day and the grid flag from the screen, not from the dependencies, so
    // these members must be up to date before setDeps() is called.
    auto build = [this](const Rows& rows) {
        // The card that has the keyboard is noted before its view is replaced.
        if (m_keys && m_live) m_keys->leaving(m_live->view());
        return m_agenda ? _agendaView(rows) : _queueView(rows);
    };
    if (!agenda) m_remindersView = _reminders();
    // The grid flag doesn't change what is loaded. It is among the dependencies so that switching
    // between grid and list changes them and brings a new view.
    m_live = new DayLive(clinic.changes(), load, build, {m_day.date(), m_grid});
    if (m_keys) {
        m_keys->setLive(m_live);
        // The card that has the keyboard is noted just before its view is replaced.
        connect(m_live, &kit::LiveBase::shown, m_keys,
                [keys = m_keys](QWidget* view) { keys->arrived(view); });
    }
    if (m_remindersView) {
        // The reminders keep their own Live view, which moves into each queue view when that
        // view is shown; a queue view built while the old one is still in use leaves it there.
        const auto place = [this](QWidget* view) {
            // An agenda view, or no view yet, has no slot and is passed over. Adding the widget to
            // the slot's layout also takes it out of the previous queue view, so it doesn't go
            // down with that view.
            if (auto* slot =
                    view ? view->findChild<QWidget*>(QStringLiteral("remindersSlot")) : nullptr)
                slot->layout()->addWidget(m_remindersView);
        };
        connect(m_live, &kit::LiveBase::shown, this, place);
        // A day read without waiting was shown while the Live view was being made.
        place(m_live->view());
    }

    m_page = new DeskPage(agenda ? QStringLiteral("المواعيد") : QStringLiteral("اليوم في العيادة"),
                          m_live, DeskPageOptions{util::longDate(m_day), actions, false});
    // The label belongs to the page and is looked up by name; _dayChanged() does without it if it
    // isn't found.
    m_subtitle = m_page->findChild<QLabel*>(QStringLiteral("pageSubtitle"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(m_page);
    _dayChanged();
}

void TodayScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the page frame has placed the keyboard; a reload that waited for the page keeps
    // the card chosen here.
    if (m_keys) QTimer::singleShot(0, m_keys, [keys = m_keys] { keys->pageShown(); });
}

// The member is set first because the header texts and the next build both read it; setDeps()
// comes last, as it may lead to that build.
void TodayScreen::setShownDay(const QDateTime& day) {
    m_day = day;
    _dayChanged();
    m_live->setDeps({m_day.date(), m_grid});
}

void TodayScreen::setGridView(bool grid) {
    m_grid = grid;
    // Sets the chips here rather than relying on the click, so a call from code shows as well. For
    // `grid` false, gridToggle is asked to uncheck, which an exclusive group ignores for its
    // checked button; listToggle is then checked, and that unchecks the other. In queue mode
    // neither chip exists and the loop does nothing.
    for (const char* name : {"gridToggle", "listToggle"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name)))
            b->setChecked((qstrcmp(name, "gridToggle") == 0) == grid);
    m_live->setDeps({m_day.date(), m_grid});
}

// Header texts only; the caller asks for the new data. The button shows the word for today on the
// current date and otherwise the date, as in 2025/03/07.
void TodayScreen::_dayChanged() {
    if (m_subtitle) m_subtitle->setText(util::longDate(m_day));
    if (m_dayButton)
        m_dayButton->setText(m_day.date() == QDate::currentDate()
                                 ? QStringLiteral("اليوم")
                                 : m_day.date().toString(QStringLiteral("yyyy/MM/dd")));
}

QCoro::Task<void> TodayScreen::_pickDay() {
    // The screen may be destroyed while the dialog is open. The pointer lives in the coroutine's
    // frame and turns null then, so it is tested after the wait and before any member is touched.
    QPointer<TodayScreen> self(this);
    const QDate today = QDate::currentDate();
    const QString heading = QStringLiteral("اختر اليوم");
    const QDate start = m_day.date();
    const QDate first(2024, 1, 1);
    const QDate last = today.addYears(1);
    const std::optional<QDate> picked = co_await kit::pickDate(this, heading, start, first, last);
    if (!self || !picked) co_return;
    // Only the date is replaced; the time of day held in `m_day` is carried over.
    setShownDay(QDateTime(*picked, m_day.time()));
}

// Offers the day on screen at the moment of the call, with no patient chosen. The header button,
// Ctrl+B and the empty list's button all come through here.
void TodayScreen::_book() {
    bookDialog(this, m_clinic, std::nullopt, m_day.date(), std::nullopt);
}

// Choosing the patient and admitting him are separate steps: this one waits for the picker, and
// admitWalkIn() can be called directly with a patient already known. Closing the picker without a
// choice changes nothing.
QCoro::Task<void> TodayScreen::walkIn() {
    QPointer<TodayScreen> self(this);
    Clinic& clinic = m_clinic;
    const std::optional<Row> patient = co_await pickPatient(this, clinic);
    if (!self || !patient) co_return;
    admitWalkIn(*patient);
}

void TodayScreen::admitWalkIn(const Row& patient) {
    // A walkIn() that throws skips expect(), so no card is awaited for a patient who wasn't
    // admitted, and the user sees the failure instead of the success message.
    try {
        const QString appt = m_clinic.walkIn(text(patient, "id"));
        // The new card in the waiting column takes the keyboard once the queue shows it.
        if (m_keys) m_keys->expect(appt);
    } catch (const std::exception& e) {
        kit::toast(this, kit::failureText(e), true);
        return;
    }
    kit::toast(this, text(patient, "name") + QStringLiteral(" في قائمة الانتظار."));
}

// A Live view apart from the day's, so the panel isn't made anew with each queue view. It has no
// dependencies and takes the current time at each load, not the shown day. It is returned without
// a parent and gets one when it moves into a slot.
QWidget* TodayScreen::_reminders() {
    Clinic* repo = &m_clinic;
    auto load = [repo](const QVariantList&) -> QCoro::Task<Reminders> {
        co_return loadReminders(*repo, QDateTime::currentDateTime());
    };
    auto build = [repo](const Reminders& r) { return today::remindersView(*repo, r); };
    auto* live = new kit::Live<Reminders>(m_clinic.changes(), load, build);
    live->setFixedWidth(today::kRemindersWidth);
    return live;
}

// Counters on top; below them the columns take the spare width beside the reminders. The slot
// stays empty here because at build time the panel may still be in the view on screen.
QWidget* TodayScreen::_queueView(const Rows& rows) {
    auto* view = new QWidget;
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(QMargins());
    col->setSpacing(theme::px(theme::Space::L));
    col->addWidget(today::statCards(rows));
    auto* line = new QHBoxLayout;
    line->setSpacing(theme::px(theme::Space::L));
    line->addWidget(today::queueColumns(m_clinic, rows, m_keys), 1);
    // The place of the reminders' own Live view, which moves in when this view is shown.
    auto* slot = new QWidget;
    slot->setObjectName(QStringLiteral("remindersSlot"));
    // The same width as the panel, so the columns keep their size while the slot is empty.
    slot->setFixedWidth(today::kRemindersWidth);
    auto* inSlot = new QVBoxLayout(slot);
    inSlot->setContentsMargins(QMargins());
    line->addWidget(slot);
    col->addLayout(line, 1);
    return view;
}

QWidget* TodayScreen::_agendaView(const Rows& rows) {
    const QDate day = m_day.date();
    if (m_grid) {
        auto* grid = new DayGrid(m_clinic, day, rows);
        // A rebuild of the day already on the grid, after a booking for instance, asks the new
        // grid not to scroll by itself. Just the last day is remembered: going from the 5th to the
        // 6th and back lets the grid scroll each time.
        if (m_scrolledDay == day) grid->skipFirstScroll();
        m_scrolledDay = day;
        return grid;
    }
    // Sorted as a copy, since the rows are const. The times are compared as text, which matches
    // time order as long as they share one format, and the stable sort leaves rows with equal
    // times in the order they came.
    Rows sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row& a, const Row& b) {
        return text(a, "starts_at") < text(b, "starts_at");
    });
    // Gives an empty service or note a visible mark instead of a blank cell.
    const auto orDash = [](const QString& t) { return t.isEmpty() ? QStringLiteral("—") : t; };
    const QList<kit::Col> cols{
        kit::Col(QStringLiteral("الوقت"), 1).reads([](const Row& r) {
            return util::timeFmt(util::parseUtc(r.value(QStringLiteral("starts_at"))));
        }),
        kit::Col(QStringLiteral("المريض"), 4)
            .reads(QStringLiteral("patient"))
            .withSub([](const Row& r) { return text(r, "phone"); })
            .strong(),
        kit::Col(QStringLiteral("الخدمة"), 2).reads([orDash](const Row& r) {
            return orDash(text(r, "service"));
        }),
        kit::Col(QStringLiteral("الحالة"), 2)
            .reads([](const Row& r) { return appts::statusLabel(text(r, "status")); })
            .asPill([](const Row& r) { return appts::statusColor(text(r, "status")); }),
        kit::Col(QStringLiteral("ملاحظات"), 3).reads([orDash](const Row& r) {
            return orDash(text(r, "notes"));
        }),
        // A booked appointment with a phone can be reminded on WhatsApp from its row.
        kit::Col(QStringLiteral("تذكير"), 1, true, kReminderColumn)
            .action(QStringLiteral("chat"), theme::chat, QStringLiteral("تذكير على واتساب"),
                    [](const Row& r) {
                        return text(r, "status") == QLatin1String("booked") &&
                               !text(r, "phone").isEmpty();
                    }),
    };
    auto* empty =
        kit::button(QStringLiteral("حجز موعد"), kit::ButtonKind::Filled, QStringLiteral("add"));
    empty->setObjectName(QStringLiteral("emptyBook"));
    connect(empty, &QPushButton::clicked, this, [this] { _book(); });
    Clinic* repo = &m_clinic;
    QPointer<TodayScreen> self(this);
    auto* list = new kit::DataList(
        cols, sorted,
        [self, repo, sorted](int index) {
            // The index counts in `sorted`, the very order handed to the list, and the handler has
            // its own copy of it. A screen that is gone or an index out of range opens nothing.
            if (self && index >= 0 && index < sorted.size())
                clinicui::openPatient(self, *repo, text(sorted.at(index), "patient_id"));
        },
        new kit::EmptyState(QStringLiteral("event_busy"), QStringLiteral("لا مواعيد في هذا اليوم"),
                            {}, empty));
    list->setObjectName(QStringLiteral("agendaList"));
    // `day` is the day this list was built for, captured by value, so a reminder sent from a row
    // goes with that row's day even if the screen has moved on.
    connect(list, &kit::DataList::actionActivated, this,
            [repo, day](int, int, const Row& r) { appts::remindAppointment(*repo, r, day); });
    return list;
}
