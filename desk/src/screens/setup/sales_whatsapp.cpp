// The sales contact block.
#include "screens/setup/sales_whatsapp.h"

#include "desk/desk.h"
#include "theme/palette.h"
#include "theme/text_style.h"
#include "widgets/kit/button.h"
#include "widgets/kit/label.h"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

// Builds a centred question above a WhatsApp button. A click asks the Desk for a link, passing the
// stored server and a ready-made Arabic message, and opens the link that comes back through the
// system's URL handler.
SalesWhatsApp::SalesWhatsApp(Desk& desk, QString server, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_server(std::move(server)) {
    setObjectName(QStringLiteral("salesWhatsApp"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    auto* ask = kit::label(QStringLiteral("ليس لديك حساب؟"), theme::ts(13.5), theme::muted);
    ask->setAlignment(Qt::AlignCenter);
    col->addWidget(ask);
    auto* open = kit::button(QStringLiteral("تواصل مع المبيعات على واتساب"),
                             QStringLiteral("whatsapp"), QStringLiteral("chat"), this);
    open->setObjectName(QStringLiteral("whatsappButton"));
    open->setFixedHeight(48);
    col->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        // The link arrives later, as the result of a coroutine. With `this` as the context, the
        // callback is dropped if the widget is destroyed before then.
        QCoro::connect(m_desk.salesWhatsApp(
                           m_server, QStringLiteral("مرحباً، أريد الاشتراك في كورفيل للعيادات. ")),
                       this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    });
}
