// Bell, SyncCard and UserRow.
#include "desk/ui/shell/side_parts.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/plural.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A filled circle of a given colour.
class Dot final : public QWidget {
public:
    // Shows the Desk's state at the foot of the side bar. Bell, SyncCard and UserRow each build
    // their child widgets once, tie Desk::changed to their own _redraw and call it to fill in the
    // first values; after that _redraw sets just texts, colours, the tooltip and visibility. Input
    // goes the other way, through the tap callback, Desk::syncNow or Desk::lock, and does not
    // touch the widgets itself. Dot and RoundLabel are the small painted shapes they use. The Desk
    // is held by reference and must outlive all three.
    Dot(const QColor* color, int size, QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*m_color);
        p.drawEllipse(rect());
    }

private:
    // Not owned and read at each paint, so the owner can change the colour in place and then call
    // update(). It must not be null and must stay valid as long as the dot can be painted.
    const QColor* m_color;
};

// A label on a fully rounded ground (the unread badge, the avatar).
class RoundLabel final : public QLabel {
public:
    RoundLabel(const QColor& ground, QWidget* parent) : QLabel(parent), m_ground(ground) {}

protected:
    // Paints the ground first and lets QLabel draw the text over it. The inner block ends this
    // painter before QLabel opens its own, because a widget can have one active painter at a time.
    void paintEvent(QPaintEvent* e) override {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_ground);
            // Half the height rounds the ends fully: the 32 by 32 avatar gets radius 16 and
            // becomes a circle, the badge of height 18 gets 9 and becomes a pill.
            const qreal r = height() / 2.0;
            p.drawRoundedRect(rect(), r, r);
        }
        QLabel::paintEvent(e);
    }

private:
    QColor m_ground;
};

} // namespace

// ---- Bell --------------------------------------------------------------------------------

Bell::Bell(Desk& desk, std::function<void()> onTap, QWidget* parent)
    : TileButton(std::move(onTap), parent), m_desk(desk) {
    setObjectName(QStringLiteral("bell"));
    setFixedHeight(theme::compactControlHeight);
    auto* row = kit::hbox(this, theme::Space::Snug,
                          kit::Insets::sides(theme::Space::Snug, theme::Space::None));
    m_icon = new kit::IconLabel(QStringLiteral("notifications_none"), theme::muted, 18, this);
    row->addWidget(m_icon);
    row->addWidget(kit::label(QStringLiteral("التنبيهات"), theme::font(theme::Type::Body),
                              theme::ink2, false, this),
                   1);
    m_badge = new RoundLabel(theme::alert, this);
    m_badge->setFont(theme::font(theme::Type::Micro, theme::Weight::Semibold));
    kit::setTextColor(m_badge, theme::white);
    m_badge->setObjectName(QStringLiteral("unreadBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    // With a height of 18 this keeps a one-digit badge nearly round; longer numbers widen it.
    m_badge->setMinimumWidth(20);
    m_badge->setFixedHeight(18);
    // Side margins keep the digits clear of the rounded ends.
    m_badge->setContentsMargins(kit::Insets::sides(theme::Space::XS, theme::Space::None).margins());
    row->addWidget(m_badge);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

// isVisibleTo asks whether the badge would show if the bell did, so the answer is right even while
// the window is hidden. The text alone is not enough, since _redraw writes "0" into the hidden
// badge.
QString Bell::badge() const {
    return m_badge->isVisibleTo(this) ? m_badge->text() : QString();
}

// With 3 unread the bell gets the active icon in the ink colour and a badge "3"; with none it
// turns muted and the badge is hidden.
void Bell::_redraw() {
    const int unread = m_desk.unread();
    m_icon->setName(unread > 0 ? QStringLiteral("notifications_active")
                               : QStringLiteral("notifications_none"));
    m_icon->setColor(unread > 0 ? theme::ink : theme::muted);
    m_badge->setText(QString::number(unread));
    m_badge->setVisible(unread > 0);
}

// ---- SyncCard ----------------------------------------------------------------------------

SyncCard::SyncCard(Desk& desk, QWidget* parent)
    : TileButton([&desk] { desk.syncNow(); }, parent), m_desk(desk) {
    setObjectName(QStringLiteral("syncCard"));
    auto* row =
        kit::hbox(this, theme::Space::Snug, kit::Insets::sides(theme::Space::M, theme::Space::S));
    // The dot keeps the address of m_dotColor, which _redraw fills in before the card is first
    // painted.
    m_dot = new Dot(&m_dotColor, 8, this);
    row->addWidget(m_dot, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::px(theme::Space::Hair));
    m_status = kit::label(QString(), theme::font(theme::Type::Label, theme::Weight::Medium),
                          theme::ink, false, this);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    m_detail = kit::label(QString(), theme::font(theme::Type::Caption), theme::muted, false, this);
    m_detail->setObjectName(QStringLiteral("syncDetail"));
    texts->addWidget(m_status);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);
    // Replaces the top alignment given when the dot was added, so it sits centred beside the two
    // lines of text.
    row->setAlignment(m_dot, Qt::AlignVCenter);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

QString SyncCard::status() const {
    return m_status->text();
}
QString SyncCard::detail() const {
    return m_detail->text();
}

// The sync state sets the dot and the status line; the detail line is chosen separately. There is
// no default case, so a new SyncState needs its own branch or the card keeps the previous colour
// and status.
void SyncCard::_redraw() {
    switch (m_desk.syncState()) {
    case SyncState::idle:
        m_dotColor = theme::syncIdle;
        m_status->setText(QStringLiteral("متزامن"));
        break;
    case SyncState::syncing:
        m_dotColor = theme::brand;
        m_status->setText(QStringLiteral("جارٍ المزامنة…"));
        break;
    case SyncState::offline:
        m_dotColor = theme::syncOffline;
        m_status->setText(QStringLiteral("يعمل بدون إنترنت"));
        break;
    case SyncState::error:
        m_dotColor = theme::alert;
        m_status->setText(QStringLiteral("تعذّرت المزامنة"));
        break;
    }
    // Waiting changes come before the time of the last sync: with 3 pending the card shows that
    // count even if a sync time is known. With nothing pending and no sync time it says that none
    // has taken place.
    const int pending = m_desk.pending();
    if (pending >= 1)
        m_detail->setText(util::changesCount(pending) + QStringLiteral(" بانتظار الإرسال"));
    else if (const auto last = m_desk.lastSync())
        m_detail->setText(QStringLiteral("آخر مزامنة ") + util::timeFmt(last));
    else
        m_detail->setText(QStringLiteral("لم تتم مزامنة بعد"));
    // A missing or empty message falls back to the hint that a tap synchronises now, so the
    // tooltip is not left blank.
    const auto message = m_desk.syncMessage();
    setToolTip(message && !message->isEmpty() ? *message : QStringLiteral("اضغط للمزامنة الآن"));
    // The dot cannot notice that the colour behind its pointer changed; without this it would keep
    // the old one until something else repainted it.
    m_dot->update();
}

// ---- UserRow -----------------------------------------------------------------------------

UserRow::UserRow(Desk& desk, QWidget* parent) : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("userRow"));
    auto* row = kit::hbox(
        this, theme::Space::Snug,
        kit::Insets{theme::Space::M, theme::Space::Snug, theme::Space::S, theme::Space::Snug});
    m_avatar = new RoundLabel(theme::soft, this);
    m_avatar->setFont(theme::font(theme::Type::Body, theme::Weight::Semibold));
    kit::setTextColor(m_avatar, theme::ink2);
    m_avatar->setAlignment(Qt::AlignCenter);
    m_avatar->setFixedSize(32, 32);
    row->addWidget(m_avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(theme::px(theme::Space::None));
    m_name = new kit::ElidedLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("userName"));
    m_name->setFont(theme::font(theme::Type::Hint, theme::Weight::Medium));
    kit::setTextColor(m_name, theme::ink);
    m_role = kit::label(QString(), theme::font(theme::Type::Caption), theme::muted, false, this);
    m_role->setObjectName(QStringLiteral("userRole"));
    texts->addWidget(m_name);
    texts->addWidget(m_role);
    // The stretch gives the texts the spare width and pushes the lock button to the far end of the
    // row.
    row->addLayout(texts, 1);
    auto* lock = kit::iconButton(QStringLiteral("lock"),
                                 QStringLiteral("قفل البرنامج (تبديل المستخدم)"), this);
    lock->setObjectName(QStringLiteral("lockButton"));
    connect(lock, &QPushButton::clicked, this, [this] { m_desk.lock(); });
    row->addWidget(lock);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

// The avatar shows the first character of the name, or a question mark when the name is empty. The
// full name goes to the eliding label, which is told the whole text and not a shortened one.
void UserRow::_redraw() {
    const QString name = m_desk.userName();
    m_avatar->setText(name.isEmpty() ? QStringLiteral("؟") : name.left(1));
    m_name->setFullText(name);
    m_role->setText(m_desk.roleLabel());
}
