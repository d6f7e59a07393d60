// The sales contact block.
#include "desk/ui/setup/sales_whatsapp.h"

#include "desk/core/desk/desk.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

// Shows a question and a button that asks Desk for a chat link and opens it with the system's
// handler. The server can be replaced through setServer() at any time, because it is read only
// when the button is clicked.
SalesWhatsApp::SalesWhatsApp(Desk& desk, QString server, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_server(std::move(server)) {
    setObjectName(QStringLiteral("salesWhatsApp"));
    auto* col = kit::vbox(this, theme::Space::S, kit::Insets{.top = theme::Space::S});
    auto* ask =
        kit::label(QStringLiteral("ليس لديك حساب؟"), theme::font(theme::Type::Hint), theme::muted);
    ask->setAlignment(Qt::AlignCenter);
    col->addWidget(ask);
    auto* open = kit::button(QStringLiteral("تواصل مع المبيعات على واتساب"),
                             kit::ButtonKind::Whatsapp, QStringLiteral("chat"), this);
    open->setObjectName(QStringLiteral("whatsappButton"));
    open->setFixedHeight(theme::tallControlHeight);
    col->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        const QString message = QStringLiteral("مرحباً، أريد الاشتراك في ") +
                                m_desk.product().nameAr + QStringLiteral(". ");
        // The link arrives asynchronously. Passing this as the context means the callback is
        // skipped if the block has been destroyed by then; the click handler itself doesn't wait.
        QCoro::connect(m_desk.salesWhatsApp(m_server, message), this,
                       [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    });
}
