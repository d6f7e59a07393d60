// QueueCard: its parts, its menu, and the keys of a focused card (Enter opens the file,
// Space takes the card's action, the menu key or Shift+F10 opens ⋮; the rest goes to the
// queue's keyboard).
#include "clinic/ui/today/queue_card.h"

#include "clinic/core/repo/clinic.h"
#include "clinic/ui/appointments/appt_actions.h"
#include "clinic/ui/common/routes.h"
#include "clinic/ui/today/queue_keys.h"
#include "desk/core/util/money.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace today {

namespace {

constexpr int kQueueBadge = 30;
// The keyboard's place: a brand-coloured edge, thick enough to find at a glance.
constexpr qreal kFocusEdge = 2;

QString text(const Row& r, const char* key) {
    return util::s(r.value(QString::fromLatin1(key)));
}

// The keys of a card, as its tooltip and accessible description say them.
QString keysHelp(const QString& action) {
    QStringList parts{kit::isolate(QStringLiteral("Enter")) + QStringLiteral(": ملف المريض")};
    if (!action.isEmpty()) parts << QStringLiteral("المسافة: ") + action;
    parts << kit::isolate(QStringLiteral("Shift+F10")) + QStringLiteral(": المزيد")
          << QStringLiteral("الأسهم: البطاقة المجاورة")
          << QStringLiteral("اكتب الاسم أو رقم الملف للانتقال إليه");
    return parts.join(QStringLiteral("\n"));
}

} // namespace

QueueCard::QueueCard(Clinic& clinic, Row row, QueueKeys* keys, QWidget* parent)
    : kit::Card(parent), m_clinic(clinic), m_row(std::move(row)), m_keys(keys) {
    setObjectName(QStringLiteral("queueCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _build();
    const QString help = keysHelp(m_action ? m_action->text() : QString());
    setToolTip(help);
    setAccessibleName(text(m_row, "patient"));
    setAccessibleDescription(help);
}

QString QueueCard::apptId() const {
    return text(m_row, "id");
}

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
    m_more = kit::iconButton(QStringLiteral("more_vert"), QStringLiteral("المزيد"), this);
    m_more->setObjectName(QStringLiteral("cardMenu"));
    connect(m_more, &QPushButton::clicked, this, [this] { openMenu(); });
    top->addWidget(m_more, 0, Qt::AlignTop);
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
    if (offered.isEmpty()) return;
    const Appt::Action a = offered.first();
    const kit::ButtonKind kind = a == Appt::Action::arrive       ? kit::ButtonKind::Tonal
                                 : a == Appt::Action::startVisit ? kit::ButtonKind::Filled
                                                                 : kit::ButtonKind::Outlined;
    const QString icon = a == Appt::Action::arrive       ? QStringLiteral("how_to_reg")
                         : a == Appt::Action::startVisit ? QStringLiteral("stethoscope")
                                                         : QStringLiteral("meeting_room");
    m_action = kit::button(Appt::actionText(a, status), kind, icon, this);
    m_action->setObjectName(QStringLiteral("cardAction"));
    connect(m_action, &QPushButton::clicked, this, [this, a] {
        if (m_keys) m_keys->acting(this);
        appts::act(this, m_clinic, a, m_row);
    });
    col->addWidget(m_action);
}

void QueueCard::openMenu() {
    const QString status = text(m_row, "status");
    // The menu belongs to the window, not to the card: a reload that replaces the card
    // (a change synchronised from another workstation) leaves an open menu open.
    auto* menu = new QMenu(window());
    menu->setObjectName(QStringLiteral("queueMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    Clinic& clinic = m_clinic;
    const Row row = m_row;
    const QPointer<QWidget> at(window());
    const QPointer<QueueCard> self(this);
    const QPointer<QueueKeys> keys(m_keys);
    const auto acting = [self, keys] {
        if (self && keys) keys->acting(self);
    };
    menu->addAction(QStringLiteral("فاتورة"), menu, [at, &clinic, row, acting] {
        acting();
        if (at) appts::chargeAppointment(at, clinic, row);
    });
    for (const Appt::Action a : clinic.offered(Appt::Place::queueMenu, status))
        menu->addAction(Appt::actionText(a, status), menu, [at, &clinic, row, a, acting] {
            acting();
            appts::act(at, clinic, a, row);
        });
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

void QueueCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        clinicui::openPatient(this, m_clinic, text(m_row, "patient_id"));
}

void QueueCard::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods == Qt::NoModifier) {
            clinicui::openPatient(this, m_clinic, text(m_row, "patient_id"));
            return;
        }
        break;
    case Qt::Key_Space:
        if (mods == Qt::NoModifier) {
            if (m_action && m_action->isEnabled()) m_action->click();
            return;
        }
        break;
    case Qt::Key_Menu:
        openMenu();
        return;
    case Qt::Key_F10:
        if (mods == Qt::ShiftModifier) {
            openMenu();
            return;
        }
        break;
    default:
        break;
    }
    if (m_keys && m_keys->key(this, event)) return;
    kit::Card::keyPressEvent(event);
}

void QueueCard::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key may arrive as a context-menu request too; the pointer's right button
    // keeps doing nothing here.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        event->ignore();
        return;
    }
    if (!QApplication::activePopupWidget()) openMenu();
    event->accept();
}

void QueueCard::focusInEvent(QFocusEvent* event) {
    kit::Card::focusInEvent(event);
    setBorder(theme::brand, kFocusEdge);
    reveal();
    if (m_keys) m_keys->focused(this);
}

void QueueCard::reveal() {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(this, 0, theme::px(theme::Space::S));
            return;
        }
}

bool QueueCard::keyed() const {
    return window()->focusWidget() == this;
}

// A card that has the keyboard stays in view while its column lays it out anew (wrapped
// names settle over more than one pass, a rebuilt view takes its old scroll first).
void QueueCard::resizeEvent(QResizeEvent* event) {
    kit::Card::resizeEvent(event);
    if (keyed()) reveal();
}

void QueueCard::moveEvent(QMoveEvent* event) {
    kit::Card::moveEvent(event);
    if (keyed()) reveal();
}

void QueueCard::focusOutEvent(QFocusEvent* event) {
    kit::Card::focusOutEvent(event);
    // While its ⋮ menu is open the card keeps the mark of the patient the menu acts on.
    if (event->reason() != Qt::PopupFocusReason) setBorder(theme::line, 1);
}

} // namespace today
