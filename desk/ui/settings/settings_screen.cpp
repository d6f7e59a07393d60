// SettingsScreen: page, account, synchronisation and workstation panels, unlinking.
#include "desk/ui/settings/settings_screen.h"

#include "desk/core/api/api.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/core/util/plural.h"
#include "desk/core/util/values.h"
#include "desk/ui/app/deployment.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/dialogs.h"
#include "desk/ui/kit/flow_layout.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/value_rows.h"
#include "desk/ui/settings/settings_panels.h"
#include "desk/ui/shell/desk_page.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDesktopServices>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Arranges the settings as a scrolling flow of panels, with the caller's extra widgets placed just
// before the device panel. The account and synchronisation rows start empty and are filled by
// _redraw, once at the end of the constructor and again on each Desk::changed. The profile,
// printing and log panels look after their own content. Unlinking is a coroutine in strict order:
// check the role, synchronise, stop if anything is still pending, ask, and only then unlink.
constexpr int kPanelWidth = 460;

// The closing stretch keeps the parts at the top. A widget added to the layout afterwards lands
// below the stretch, which is how the buttons of the synchronisation and device panels come to
// stand at the bottom.
QWidget* column(const QList<QWidget*>& parts) {
    auto* box = new QWidget;
    auto* col = kit::vbox(box, theme::Space::Cozy);
    for (QWidget* w : parts)
        col->addWidget(w, 0);
    col->addStretch(1);
    return box;
}

// Every panel made here has the same fixed width, so the flow can set them in even columns;
// widgets from the caller's extra list keep their own width.
kit::Panel* panel(const QString& title, QWidget* body, QWidget* trailing = nullptr) {
    auto* p = new kit::Panel(title, body, trailing);
    p->setFixedWidth(kPanelWidth);
    return p;
}

} // namespace

SettingsScreen::SettingsScreen(Desk& desk, QList<QWidget*> extra, QWidget* parent)
    : QWidget(parent), m_desk(desk) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The flow box follows the width of the viewport, so the panels wrap to fit it; this matters
    // because the horizontal scroll bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* flowBox = new QWidget(scroll);
    auto* flow = new FlowLayout(flowBox, 16);

    m_account = new ValueRows;
    auto* site = kit::button(QStringLiteral("إدارة الحساب والموظفين على الموقع"),
                             kit::ButtonKind::Text, QStringLiteral("open_in_new"));
    connect(site, &QPushButton::clicked, this, [this] {
        // With no api, or an api whose server is empty, the link opens the vendor's site instead.
        const QString server = m_desk.api() ? m_desk.api()->server() : QString();
        QDesktopServices::openUrl(QUrl(server.isEmpty() ? deployment::vendorWeb() : server));
    });
    flow->addWidget(panel(QStringLiteral("الحساب"), column({m_account, site})));

    m_sync = new ValueRows;
    auto* syncNow =
        kit::button(QStringLiteral("مزامنة الآن"), kit::ButtonKind::Filled, QStringLiteral("sync"));
    syncNow->setObjectName(QStringLiteral("syncNow"));
    connect(syncNow, &QPushButton::clicked, this, [this] { m_desk.syncNow(); });
    auto* syncBody = column({m_sync});
    syncBody->layout()->addWidget(syncNow);
    // setAlignment finds only a widget that is already in the layout, so it has to come after
    // addWidget. The cast relies on column() giving its box a vertical box layout.
    static_cast<QVBoxLayout*>(syncBody->layout())->setAlignment(syncNow, Qt::AlignLeading);
    flow->addWidget(panel(QStringLiteral("المزامنة"), syncBody));

    flow->addWidget(panel(QStringLiteral("الملف والتواصل"), new ProfilePanel(desk)));
    flow->addWidget(panel(QStringLiteral("الطباعة"), new PrintPanel(desk)));
    auto* clear = kit::button(QStringLiteral("مسح"), kit::ButtonKind::Text);
    // The same button goes to both: the panel shows it beside the title, and SyncLogPanel handles
    // its click and hides it while the log is empty.
    flow->addWidget(panel(QStringLiteral("سجل المزامنة"), new SyncLogPanel(desk, clear), clear));
    for (QWidget* w : extra)
        flow->addWidget(w);

    auto* device = new ValueRows;
    // Set once, as _redraw does not touch the device rows.
    device->set(QStringLiteral("البرنامج"),
                desk.product().nameAr + QLatin1Char(' ') + desk.product().version);
    auto* note = kit::label(
        QStringLiteral("فك الربط يرسل كل التغييرات للخادم ثم يمسح البيانات من هذا الجهاز. "
                       "بياناتك تبقى محفوظة على حسابك."),
        theme::font(theme::Type::Label), theme::muted, true);
    auto* unlinkButton = kit::button(QStringLiteral("فك ربط هذا الجهاز"),
                                     kit::ButtonKind::DangerOutlined, QStringLiteral("link_off"));
    unlinkButton->setObjectName(QStringLiteral("unlinkButton"));
    connect(unlinkButton, &QPushButton::clicked, this, [this] { unlink(); });
    auto* deviceBody = column({device, note});
    deviceBody->layout()->addWidget(unlinkButton);
    static_cast<QVBoxLayout*>(deviceBody->layout())->setAlignment(unlinkButton, Qt::AlignLeading);
    flow->addWidget(panel(QStringLiteral("هذا الجهاز"), deviceBody));

    scroll->setWidget(flowBox);
    auto* page =
        new DeskPage(QStringLiteral("الإعدادات"), scroll,
                     DeskPageOptions{QStringLiteral("الحساب، المزامنة، وهذا الجهاز"), {}, false});
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(QMargins());
    root->addWidget(page);

    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

// The first call creates the rows, since set() adds a label it does not know yet; later calls
// replace the values under the same labels. A label changed in one place only would therefore add
// a second row.
void SettingsScreen::_redraw() {
    const QJsonObject& ws = m_desk.workspace();
    m_account->set(QStringLiteral("الاسم"), m_desk.wsName());
    m_account->set(QStringLiteral("العملة"), m_desk.currency() + QStringLiteral(" (") +
                                                 Money::symbol() + QStringLiteral(")"));
    m_account->set(QStringLiteral("المدينة"),
                   util::s(ws.value(QStringLiteral("city")).toVariant()));
    const QString phone = util::s(ws.value(QStringLiteral("phone")).toVariant());
    // An empty phone is passed on as it is, so that the row shows its dash instead of a pair of
    // invisible direction marks.
    m_account->set(QStringLiteral("الهاتف"), phone.isEmpty() ? phone : kit::isolate(phone));
    m_account->set(QStringLiteral("المستخدم الحالي"), m_desk.userName());

    QString state;
    switch (m_desk.syncState()) {
    case SyncState::idle:
        state = QStringLiteral("متزامن");
        break;
    case SyncState::syncing:
        state = QStringLiteral("جارٍ المزامنة…");
        break;
    case SyncState::offline:
        state = QStringLiteral("بدون إنترنت — العمل مستمر على الجهاز");
        break;
    case SyncState::error:
        state = m_desk.syncMessage().value_or(QStringLiteral("خطأ"));
        break;
    }
    m_sync->set(QStringLiteral("الحالة"), state);
    // Before the first synchronisation there is no time to format, and the empty string makes the
    // row show a dash.
    m_sync->set(QStringLiteral("آخر مزامنة"),
                m_desk.lastSync() ? util::dateFmt(m_desk.lastSync(), true) : QString());
    m_sync->set(QStringLiteral("بانتظار الإرسال"), QString::number(m_desk.pending()));
    m_sync->set(QStringLiteral("الخادم"), m_desk.api() ? m_desk.api()->server() : QString());
}

QCoro::Task<void> SettingsScreen::unlink() {
    // The role is checked before anything else, so a refused user does not even start a
    // synchronisation.
    if (!m_desk.isDoctor()) {
        kit::toast(this, QStringLiteral("اطلب فك ربط الجهاز من الطبيب أو مالك الحساب."), true);
        co_return;
    }
    // The screen can be destroyed during a wait, so self is tested before this is used again, and
    // the Desk is reached through a local reference instead of the member.
    QPointer<SettingsScreen> self(this);
    Desk& desk = m_desk;
    try {
        co_await desk.syncNow();
    } catch (const std::exception&) {
        // What could not be sent shows in the pending count below.
    }
    if (!self) co_return;
    // One unsent change is enough to stop, because unlinking erases the data on this device. The
    // count is read after the synchronisation, so it covers a failed attempt as well as a partial
    // one.
    if (const int pending = desk.pending(); pending >= 1) {
        kit::toast(this,
                   QStringLiteral("هناك ") + util::changesCount(pending) +
                       QStringLiteral(" بانتظار الإرسال. اتصل بالإنترنت وزامن أولاً حتى لا "
                                      "تضيع بياناتك."),
                   true);
        co_return;
    }
    const QString title = QStringLiteral("فك ربط الجهاز؟");
    const QString body = QStringLiteral("سيتم مسح بيانات ") + desk.wsName() +
                         QStringLiteral(" من هذا الجهاز. يمكنك ربطه من جديد في أي وقت.");
    const QString action = QStringLiteral("فك الربط");
    const bool go = co_await kit::confirm(this, title, body, action, true);
    // From here on only the local desk is used, so the screen may have gone while the question was
    // open; code added below that touches a member would need to test self again.
    if (!go) co_return;
    co_await desk.unlink();
}
