// The status columns of queue cards, the day's counters and the reminders panel.
#include "clinic/ui/today/queue_view.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/today/queue_card.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace today {

namespace {

// Caps only the rows drawn in tomorrow's card; the total in its summary line is taken from the
// whole list.
constexpr int kListedTomorrow = 8;

QString text(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

// A small disc in a column's colour.
class Dot final : public QWidget {
public:
    // The fixed size keeps the header's layout from stretching the disc, so the ellipse drawn over
    // the whole rect stays a circle.
    explicit Dot(const QColor& color, QWidget* parent = nullptr) : QWidget(parent), m_color(color) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // With no pen the brush alone fills the 8 by 8 rect, so no outline in another colour shows
        // around the disc.
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// The order of `statuses` is also the order of the cards in the column. A row whose status no
// column names gets no card.
struct QueueColumn {
    const char16_t* title;
    QStringList statuses;
    QColor color;
};

// Takes the whole day's rows and picks its own out of them. The column comes back without a
// parent, for the caller's layout to adopt; `keys` may be null and goes on to each card as it is.
QWidget* queueColumn(Clinic& clinic, const QueueColumn& def, const Rows& rows, QueueKeys* keys) {
    auto* column = new kit::Card;
    column->setObjectName(QStringLiteral("queueColumn"));
    column->setGround(theme::columnGround);
    column->setBorder(Qt::transparent, 0);
    auto* col = kit::vbox(
        column, theme::Space::Snug,
        kit::Insets{theme::Space::Snug, theme::Space::M, theme::Space::Snug, theme::Space::Snug});

    // Statuses form the outer loop, so rows are grouped by status first and keep the incoming
    // order inside a group. Rows coming as cancelled, done, no_show end up as done, no_show,
    // cancelled; one pass over the rows would leave them mixed.
    Rows mine;
    for (const QString& status : def.statuses)
        for (const Row& r : rows)
            if (text(r, "status") == status) mine << r;

    auto* header = kit::hbox(nullptr, theme::Space::S,
                             kit::Insets::sides(theme::Space::XS, theme::Space::None));
    header->addWidget(new Dot(def.color), 0, Qt::AlignVCenter);
    // A narrow column wraps its title rather than cutting it.
    auto* title =
        kit::label(QString::fromUtf16(def.title),
                   theme::font(theme::Type::Body, theme::Weight::Semibold), theme::ink, true);
    title->setObjectName(QStringLiteral("columnTitle"));
    header->addWidget(title, 1);
    // Counted before the empty case is handled, so a column with nobody in it still has its
    // header, with a 0 in the pill.
    auto* count = new kit::Pill(QString::number(mine.size()), def.color);
    count->setObjectName(QStringLiteral("columnCount"));
    header->addWidget(count);
    col->addLayout(header);

    // An empty column ends here with a centred note and no scroll area; the note's stretch fills
    // the height the cards would have had.
    if (mine.isEmpty()) {
        auto* none =
            kit::label(QStringLiteral("لا أحد"), theme::font(theme::Type::Hint), theme::faint);
        none->setAlignment(Qt::AlignCenter);
        col->addWidget(none, 1);
        return column;
    }
    // A "done" column lists done, then no-show, then cancelled rows (the day's order keeps
    // each status by start time).
    auto* scroll = new QScrollArea;
    // The cards take the keyboard; the column scrolls to the one that has it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so cards narrow with the column. The
    // horizontal bar can then stay off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget;
    auto* list = kit::vbox(cards, theme::Space::S);
    for (const Row& r : mine)
        list->addWidget(new QueueCard(clinic, r, keys));
    // Takes up the spare height below the last card; without it a short list would be spread over
    // the column.
    list->addStretch(1);
    scroll->setWidget(cards);
    // The cards lie on the column's ground (setWidget turns the filling on).
    cards->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    return column;
}

// A bordered white card of the reminders panel.
QWidget* reminderCard(const QString& title, const QString& line, QList<QWidget*> rows) {
    auto* card = new kit::Card;
    card->setObjectName(QStringLiteral("reminderCard"));
    auto* col = kit::vbox(card, theme::Space::Tight,
                          kit::Insets::sides(theme::Space::Cozy, theme::Space::M));
    col->addWidget(
        kit::label(title, theme::font(theme::Type::Subtitle, theme::Weight::Semibold), theme::ink));
    auto* summary = kit::label(line, theme::font(theme::Type::Label), theme::muted, true);
    summary->setObjectName(QStringLiteral("reminderLine"));
    col->addWidget(summary);
    // The rows arrive without a parent and belong to the card once its layout has them. An empty
    // list leaves just the title and the summary line.
    for (QWidget* r : rows)
        col->addWidget(r);
    return card;
}

// One person of a reminder card: the name over a second line, then the card's buttons.
QWidget* reminderRow(const QString& name, const QString& sub, QList<QWidget*> buttons) {
    auto* row = new QWidget;
    auto* line = kit::hbox(row, theme::Space::XS, kit::Insets{.top = theme::Space::XS});
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::px(theme::Space::None));
    // The name gets the row's spare width and is elided when that runs out, so a long name doesn't
    // push the buttons out of the fixed-width panel.
    auto* n = new kit::ElidedLabel(name);
    n->setFont(theme::font(theme::Type::Hint, theme::Weight::Semibold));
    kit::setTextColor(n, theme::ink);
    names->addWidget(n);
    names->addWidget(kit::label(sub, theme::font(theme::Type::Caption), theme::muted));
    line->addLayout(names, 1);
    for (QWidget* b : buttons)
        line->addWidget(b);
    return row;
}

QPushButton* chatButton(const QString& tip) {
    auto* b = kit::iconButton(QStringLiteral("chat"), tip);
    // Replaces the icon the button was made with by the same glyph in the chat colour.
    b->setIcon(kit::icon(QStringLiteral("chat"), theme::chat, 20));
    b->setObjectName(QStringLiteral("chatButton"));
    return b;
}

} // namespace

// Each comparison adds 0 or 1. For ten rows, 2 cancelled, 3 arrived, 2 done, 1 no_show and 2
// booked, the cards read 8, 3, 2 and 1. The last three needn't add up to the first, which also
// counts booked and in_room rows.
QWidget* statCards(const Rows& rows) {
    int live = 0, waiting = 0, seen = 0, absent = 0;
    for (const Row& r : rows) {
        const QString status = text(r, "status");
        live += status != QLatin1String("cancelled");
        waiting += status == QLatin1String("arrived");
        seen += status == QLatin1String("done");
        absent += status == QLatin1String("no_show");
    }
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(QMargins());
    line->setSpacing(theme::px(theme::Space::M));
    // `line` is captured as a pointer, and the equal stretch gives the counters the same share of
    // the width.
    const auto card = [line](const QString& label, int value, const QString& icon,
                             const QColor& color) {
        auto* c = new kit::StatCard(label, QString::number(value), icon, color);
        c->setObjectName(QStringLiteral("statCard"));
        line->addWidget(c, 1);
    };
    card(QStringLiteral("مواعيد اليوم"), live, QStringLiteral("event"), theme::ink);
    card(QStringLiteral("في الانتظار"), waiting, QStringLiteral("hourglass_top"), theme::warning);
    card(QStringLiteral("تمت معاينتهم"), seen, QStringLiteral("task_alt"), theme::success);
    card(QStringLiteral("لم يحضروا"), absent, QStringLiteral("person_off"), theme::muted);
    return box;
}

QWidget* queueColumns(Clinic& clinic, const Rows& rows, QueueKeys* keys) {
    const QueueColumn columns[] = {
        {u"عند الطبيب", {QStringLiteral("in_room")}, theme::brand},
        {u"في الانتظار", {QStringLiteral("arrived")}, theme::warning},
        {u"محجوزون لم يصلوا", {QStringLiteral("booked")}, theme::ink},
        {u"انتهى",
         {QStringLiteral("done"), QStringLiteral("no_show"), QStringLiteral("cancelled")},
         theme::success},
    };
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(QMargins());
    line->setSpacing(theme::px(theme::Space::M));
    // Equal stretch again: a column keeps its width whether it is empty or full, so cards don't
    // shift sideways as patients move on.
    for (const QueueColumn& def : columns)
        line->addWidget(queueColumn(clinic, def, rows, keys), 1);
    return box;
}

// The click handlers hold `clinic` by reference, so it must outlive the panel. Names, phones and
// message texts are copied when the panel is built and stay as they are until it is rebuilt.
QWidget* remindersView(Clinic& clinic, const Reminders& reminders) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("reminders"));
    panel->setFixedWidth(kRemindersWidth);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(QMargins());
    col->setSpacing(theme::px(theme::Space::M));
    const QString clinicName = clinic.session().clinicName();

    QList<QWidget*> tomorrowRows;
    // A list shorter than the cap is taken whole, and an empty one gives no rows.
    for (const Row& r : reminders.tomorrow.mid(0, kListedTomorrow)) {
        const auto start = util::parseUtc(r.value(QStringLiteral("starts_at")));
        QList<QWidget*> buttons;
        // Without a phone there is nothing to open a chat with, so the row is shown without the
        // button.
        if (const QString phone = text(r, "phone"); !phone.isEmpty()) {
            auto* chat = chatButton(QStringLiteral("واتساب"));
            const QString message = appts::reminderText(text(r, "patient"), clinicName, start, true,
                                                        QDateTime::currentDateTime());
            // The button is also the connection's context, so the handler goes when the button
            // does. The phone and message are captured by value because the row is a loop
            // variable.
            QObject::connect(chat, &QPushButton::clicked, chat, [&clinic, phone, message] {
                appts::openWhatsApp(clinic, phone, message);
            });
            buttons << chat;
        }
        tomorrowRows << reminderRow(text(r, "patient"), util::timeFmt(start), buttons);
    }
    // Counts all of tomorrow's bookings, listed or not: with 12 booked, the line says 12 above 8
    // rows.
    const qsizetype booked = reminders.tomorrow.size();
    col->addWidget(reminderCard(QStringLiteral("الغد"),
                                booked == 0 ? QStringLiteral("لا مواعيد محجوزة غداً.")
                                            : QString::number(booked) +
                                                  QStringLiteral(" مواعيد — ذكّرهم على واتساب"),
                                tomorrowRows));

    // For other users the card is left out altogether, rather than shown empty.
    if (clinic.session().isDoctor()) {
        QList<QWidget*> dueRows;
        for (const Row& r : reminders.followUps) {
            const auto due = util::parseDate(r.value(QStringLiteral("due")));
            const QString patientId = text(r, "patient_id");
            auto* book = kit::iconButton(QStringLiteral("event"), QStringLiteral("حجز موعد"));
            book->setObjectName(QStringLiteral("bookFollowUp"));
            // Just the id is kept; the patient's record is read at the click, so the dialog starts
            // from the data of that moment. If none is found, the empty optional is passed on.
            QObject::connect(book, &QPushButton::clicked, book, [book, &clinic, patientId] {
                const std::optional<Row> patient = clinic.patient(patientId);
                bookDialog(book, clinic, std::nullopt, std::nullopt, patient);
            });
            QList<QWidget*> buttons{book};
            if (const QString phone = text(r, "phone"); !phone.isEmpty()) {
                auto* chat = chatButton(QStringLiteral("واتساب"));
                const QString message = appts::followUpText(text(r, "name"), clinicName);
                QObject::connect(chat, &QPushButton::clicked, chat, [&clinic, phone, message] {
                    appts::openWhatsApp(clinic, phone, message);
                });
                buttons << chat;
            }
            // A due date that could not be parsed shows as a dash, and the row keeps its buttons.
            dueRows << reminderRow(
                text(r, "name"),
                QStringLiteral("المراجعة ") +
                    (due ? due->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—")),
                buttons);
        }
        // Unlike tomorrow's card, this one lists every row it is given, with no cap.
        col->addWidget(reminderCard(QStringLiteral("مراجعات مستحقة"),
                                    dueRows.isEmpty()
                                        ? QStringLiteral("لا مراجعات مستحقة هذا الأسبوع.")
                                        : QStringLiteral("حان موعد مراجعتهم ولم يحجزوا"),
                                    dueRows));
    }
    col->addStretch(1);
    return panel;
}

} // namespace today
