// Queue cards in their status columns, the day's counters and the reminders panel.
#include "clinic/ui/today/queue_view.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/flows/book_dialog.h"
#include "clinic/ui/flows/patient_flows.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace today {

namespace {

constexpr int kQueueBadge = 30;
constexpr int kListedTomorrow = 8;

QString text(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

// A small disc in a column's colour.
class Dot final : public QWidget {
public:
    explicit Dot(const QColor& color, QWidget* parent = nullptr) : QWidget(parent), m_color(color) {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(rect());
    }

private:
    QColor m_color;
};

// A card that opens the patient's file when clicked outside its buttons.
class QueueCard final : public kit::Card {
public:
    QueueCard(Clinic& clinic, Row row, QWidget* parent = nullptr)
        : kit::Card(parent), m_clinic(clinic), m_row(std::move(row)) {
        setObjectName(QStringLiteral("queueCard"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        _build();
    }
    [[nodiscard]] const Row& row() const { return m_row; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            clinicui::openPatient(this, m_clinic, text(m_row, "patient_id"));
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            clinicui::openPatient(this, m_clinic, text(m_row, "patient_id"));
        else
            kit::Card::keyPressEvent(event);
    }

    // The keyboard's place shows as a brand-coloured edge.
    void focusInEvent(QFocusEvent* event) override {
        kit::Card::focusInEvent(event);
        setBorder(theme::brand, 1.5);
    }
    void focusOutEvent(QFocusEvent* event) override {
        kit::Card::focusOutEvent(event);
        setBorder(theme::line, 1);
    }

private:
    void _build();
    void _menu(QWidget* anchor);

    Clinic& m_clinic;
    Row m_row;
};

void QueueCard::_build() {
    const QString status = text(m_row, "status");
    auto* col = kit::vbox(
        this, theme::Space::S,
        kit::Insets{theme::Space::M, theme::Space::Snug, theme::Space::M, theme::Space::M});

    auto* top = new QHBoxLayout;
    top->setSpacing(theme::px(theme::Space::Snug));
    const qint64 queueNo = util::i(m_row.value(QStringLiteral("queue_no")));
    if (status == QLatin1String("arrived") && queueNo >= 1) {
        auto* badge = new kit::Card(this, theme::Radius::Button);
        badge->setObjectName(QStringLiteral("queueNumber"));
        badge->setGround(theme::warningGround);
        badge->setBorder(Qt::transparent, 0);
        badge->setFixedSize(kQueueBadge, kQueueBadge);
        auto* number =
            kit::label(QString::number(queueNo),
                       theme::font(theme::Type::Body, theme::Weight::Bold), theme::warning);
        number->setAlignment(Qt::AlignCenter);
        auto* inBadge = new QVBoxLayout(badge);
        inBadge->setContentsMargins(QMargins());
        inBadge->addWidget(number);
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(theme::px(theme::Space::XXS));
    // The name and the time are never cut in a narrow column: the name wraps, the time
    // stands first on its line and the service and age wrap after it.
    auto* name =
        kit::label(text(m_row, "patient"), theme::font(theme::Type::Input, theme::Weight::Semibold),
                   theme::ink, true);
    name->setObjectName(QStringLiteral("cardName"));
    names->addWidget(name);
    auto* time = kit::label(util::timeFmt(util::parseUtc(m_row.value(QStringLiteral("starts_at")))),
                            theme::font(theme::Type::Meta, theme::Weight::Semibold), theme::muted);
    time->setObjectName(QStringLiteral("cardTime"));
    names->addWidget(time);
    QStringList facts;
    if (const QString service = text(m_row, "service"); !service.isEmpty()) facts << service;
    if (const auto age = Clinic::age(m_row.value(QStringLiteral("birth_date"))))
        facts << QString::number(*age) + QStringLiteral(" سنة");
    if (!facts.isEmpty()) {
        auto* line = kit::label(facts.join(QStringLiteral(" · ")), theme::font(theme::Type::Meta),
                                theme::muted, true);
        line->setObjectName(QStringLiteral("cardFacts"));
        names->addWidget(line);
    }
    top->addLayout(names, 1);
    auto* more = kit::iconButton(QStringLiteral("more_vert"), QStringLiteral("المزيد"), this);
    more->setObjectName(QStringLiteral("cardMenu"));
    connect(more, &QPushButton::clicked, this, [this, more] { _menu(more); });
    top->addWidget(more, 0, Qt::AlignTop);
    col->addLayout(top);

    const double balance = util::n(m_row.value(QStringLiteral("balance")));
    if (balance > 0) {
        auto* owes =
            kit::label(QStringLiteral("عليه ") + Money::fmt(balance),
                       theme::font(theme::Type::Label, theme::Weight::Medium), theme::warning);
        owes->setObjectName(QStringLiteral("cardBalance"));
        col->addWidget(owes);
    }

    // The card's one button: what the status table offers this member on a queue card.
    const QList<Appt::Action> offered = m_clinic.offered(Appt::Place::queueCard, status);
    QPushButton* action = nullptr;
    if (!offered.isEmpty()) {
        const Appt::Action a = offered.first();
        const kit::ButtonKind kind = a == Appt::Action::arrive       ? kit::ButtonKind::Tonal
                                     : a == Appt::Action::startVisit ? kit::ButtonKind::Filled
                                                                     : kit::ButtonKind::Outlined;
        const QString icon = a == Appt::Action::arrive       ? QStringLiteral("how_to_reg")
                             : a == Appt::Action::startVisit ? QStringLiteral("stethoscope")
                                                             : QStringLiteral("meeting_room");
        action = kit::button(Appt::actionText(a, status), kind, icon, this);
        connect(action, &QPushButton::clicked, this,
                [this, a] { appts::act(this, m_clinic, a, m_row); });
    }
    if (action) {
        action->setObjectName(QStringLiteral("cardAction"));
        col->addWidget(action);
    }
}

void QueueCard::_menu(QWidget* anchor) {
    const QString status = text(m_row, "status");
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("queueMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Clinic& clinic = m_clinic;
    const Row row = m_row;
    QPointer<QueueCard> self(this);
    menu->addAction(QStringLiteral("فاتورة"), this, [self, &clinic, row] {
        if (self) appts::chargeAppointment(self->window(), clinic, row);
    });
    for (const Appt::Action a : clinic.offered(Appt::Place::queueMenu, status))
        menu->addAction(Appt::actionText(a, status), this, [self, &clinic, row, a] {
            appts::act(self ? self->window() : nullptr, clinic, a, row);
        });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

struct QueueColumn {
    const char16_t* title;
    QStringList statuses;
    QColor color;
};

QWidget* queueColumn(Clinic& clinic, const QueueColumn& def, const Rows& rows) {
    auto* column = new kit::Card;
    column->setObjectName(QStringLiteral("queueColumn"));
    column->setGround(theme::columnGround);
    column->setBorder(Qt::transparent, 0);
    auto* col = kit::vbox(
        column, theme::Space::Snug,
        kit::Insets{theme::Space::Snug, theme::Space::M, theme::Space::Snug, theme::Space::Snug});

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
    auto* count = new kit::Pill(QString::number(mine.size()), def.color);
    count->setObjectName(QStringLiteral("columnCount"));
    header->addWidget(count);
    col->addLayout(header);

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
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QWidget;
    auto* list = kit::vbox(cards, theme::Space::S);
    for (const Row& r : mine)
        list->addWidget(new QueueCard(clinic, r));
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
    b->setIcon(kit::icon(QStringLiteral("chat"), theme::chat, 20));
    b->setObjectName(QStringLiteral("chatButton"));
    return b;
}

} // namespace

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

QWidget* queueColumns(Clinic& clinic, const Rows& rows) {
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
    for (const QueueColumn& def : columns)
        line->addWidget(queueColumn(clinic, def, rows), 1);
    return box;
}

QWidget* remindersView(Clinic& clinic, const Reminders& reminders) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("reminders"));
    panel->setFixedWidth(kRemindersWidth);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(QMargins());
    col->setSpacing(theme::px(theme::Space::M));
    const QString clinicName = clinic.session().clinicName();

    QList<QWidget*> tomorrowRows;
    for (const Row& r : reminders.tomorrow.mid(0, kListedTomorrow)) {
        const auto start = util::parseUtc(r.value(QStringLiteral("starts_at")));
        QList<QWidget*> buttons;
        if (const QString phone = text(r, "phone"); !phone.isEmpty()) {
            auto* chat = chatButton(QStringLiteral("واتساب"));
            const QString message = appts::reminderText(text(r, "patient"), clinicName, start, true,
                                                        QDateTime::currentDateTime());
            QObject::connect(chat, &QPushButton::clicked, chat, [&clinic, phone, message] {
                appts::openWhatsApp(clinic, phone, message);
            });
            buttons << chat;
        }
        tomorrowRows << reminderRow(text(r, "patient"), util::timeFmt(start), buttons);
    }
    const qsizetype booked = reminders.tomorrow.size();
    col->addWidget(reminderCard(QStringLiteral("الغد"),
                                booked == 0 ? QStringLiteral("لا مواعيد محجوزة غداً.")
                                            : QString::number(booked) +
                                                  QStringLiteral(" مواعيد — ذكّرهم على واتساب"),
                                tomorrowRows));

    if (clinic.session().isDoctor()) {
        QList<QWidget*> dueRows;
        for (const Row& r : reminders.followUps) {
            const auto due = util::parseDate(r.value(QStringLiteral("due")));
            const QString patientId = text(r, "patient_id");
            auto* book = kit::iconButton(QStringLiteral("event"), QStringLiteral("حجز موعد"));
            book->setObjectName(QStringLiteral("bookFollowUp"));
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
            dueRows << reminderRow(
                text(r, "name"),
                QStringLiteral("المراجعة ") +
                    (due ? due->toString(QStringLiteral("yyyy/MM/dd")) : QStringLiteral("—")),
                buttons);
        }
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
