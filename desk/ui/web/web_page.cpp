// WebPage: the signed link, the failure states and the web view.
#include "desk/ui/web/web_page.h"

#include "desk/core/api/api.h"
#include "desk/core/api/api_error.h"
#include "desk/core/desk/desk.h"
#include "desk/ui/kit/button.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/kinds.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/web/web_engine.h"
#include "desk/ui/web/web_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kLinkTimeoutMs = 12'000;
// Doubles as the mark of a lost connection in m_error: _redraw and _deskChanged compare against
// it, while other error text is shown to the user as it stands.
const QString kOffline = QStringLiteral("offline");
} // namespace

// With product code "clinic" and slug "abc", "reports" becomes "/clinic/abc/reports", and an empty
// path gives "/clinic/abc" without a trailing slash.
QString WebPage::pathFor(const Desk& desk, const QString& path) {
    if (path.startsWith(u'/')) return path;
    QString out = u'/' + desk.product().code + u'/' + desk.wsSlug();
    if (!path.isEmpty()) out += u'/' + path;
    return out;
}

// Builds both faces of the stack once, the failure notice and the browser; _redraw later picks
// between them and fills in the texts, which start empty.
WebPage::WebPage(Desk& desk, QString path, QString title, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_path(std::move(path)), m_title(std::move(title)),
      m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("webPage"));
    m_failure = new QWidget(this);
    auto* col = new QVBoxLayout(m_failure);
    col->setSpacing(10);
    // Spare height is split 1 to 2 with the stretch at the end, so of 300 spare pixels 100 lie
    // above the notice and 200 below.
    col->addStretch(1);
    m_failIcon = new QLabel(m_failure);
    m_failIcon->setAlignment(Qt::AlignCenter);
    col->addWidget(m_failIcon);
    m_failTitle = kit::label(QString(), theme::display(20), theme::ink, true, m_failure);
    m_failTitle->setObjectName(QStringLiteral("failTitle"));
    m_failTitle->setAlignment(Qt::AlignCenter);
    col->addWidget(m_failTitle);
    m_failText = kit::label(QString(), theme::ts(14), theme::muted, true, m_failure);
    m_failText->setObjectName(QStringLiteral("failText"));
    m_failText->setAlignment(Qt::AlignCenter);
    col->addWidget(m_failText);
    col->addSpacing(6);
    auto* retry = kit::button(QStringLiteral("أعد المحاولة"), theme::ButtonKind::Filled,
                              QStringLiteral("refresh"), m_failure);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { open(); });
    col->addWidget(retry, 0, Qt::AlignHCenter);
    col->addStretch(2);
    m_stack->addWidget(m_failure);

    m_browser = new QWidget(this);
    auto* browserCol = new QVBoxLayout(m_browser);
    browserCol->setContentsMargins(0, 0, 0, 0);
    browserCol->setSpacing(0);
    m_bar = new QProgressBar(m_browser);
    theme::markBrandBar(m_bar);
    m_bar->setFixedHeight(2);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    browserCol->addWidget(m_bar);
    // While the link is requested (up to the request's time limit): a spinner and one line
    // at the top, on the page's white ground.
    m_strip = new QWidget(m_browser);
    m_strip->setObjectName(QStringLiteral("webLoading"));
    auto* stripRow = new QHBoxLayout(m_strip);
    stripRow->setContentsMargins(32, 28, 32, 12);
    stripRow->setSpacing(10);
    stripRow->addWidget(new kit::Spinner(18, theme::brand, m_strip));
    auto* stripText = kit::label(QStringLiteral("جارٍ فتح «") + m_title + QStringLiteral("»…"),
                                 theme::ts(14.5), theme::muted, false, m_strip);
    stripText->setObjectName(QStringLiteral("webLoadingText"));
    stripRow->addWidget(stripText, 1);
    browserCol->addWidget(m_strip);
    m_viewBox = new QWidget(m_browser);
    auto* viewCol = new QVBoxLayout(m_viewBox);
    viewCol->setContentsMargins(0, 0, 0, 0);
    browserCol->addWidget(m_viewBox, 1);
    m_stack->addWidget(m_browser);

    connect(&m_desk, &Desk::changed, this, [this] { _deskChanged(); });
    // The first request waits for the event loop, so the constructor has returned before it
    // starts.
    QTimer::singleShot(0, this, [this] { open(); });
    _redraw();
}

void WebPage::_deskChanged() {
    // Offline, the page tries again by itself once a synchronisation has reached the server
    // after the failure (the sync card then says so too).
    if (!m_error || *m_error != kOffline || m_requesting) return;
    const auto last = m_desk.lastSync();
    // The comparison is strict on time: after a failure at 10:05 a synchronisation from 10:03
    // proves nothing, one from 10:06 reopens the page. Without it, each change of the desk would
    // repeat a request that has just failed.
    if (m_desk.syncState() == SyncState::idle && last && *last > m_failedAt) open();
}

QCoro::Task<void> WebPage::open() {
    // One request at a time: a retry click or a desk change during the wait is dropped.
    if (m_requesting) co_return;
    m_url.reset();
    m_error.reset();
    m_loading = true;
    m_requesting = true;
    _redraw();
    // The page may be deleted while the coroutine is suspended, so after co_await no member may be
    // touched until this pointer has been checked.
    QPointer<WebPage> self(this);
    // Kept in the coroutine rather than in m_error, because the catch blocks can run after the
    // page is gone.
    std::optional<QString> failure;
    try {
        Api* api = m_desk.api();
        // Having no Api takes the same way out as a failed request, through the catch below.
        if (!api) throw ApiError(kOffline, std::nullopt, std::nullopt, true);
        QJsonObject body;
        body.insert(QStringLiteral("path"), pathFor(m_desk, m_path));
        const QString path = QStringLiteral("web-link");
        const QJsonObject answer = co_await api->post(path, body, kLinkTimeoutMs);
        if (!self) co_return;
        m_url = answer.value(QStringLiteral("url")).toString();
    } catch (const ApiError& e) {
        // An error without a message counts as offline too, as there would be nothing to show for
        // it.
        failure = e.offline() || e.message().isEmpty() ? kOffline : e.message();
    } catch (const std::exception&) {
        failure = kOffline;
    }
    if (!self) co_return;
    m_requesting = false;
    // On success m_loading stays true: the wait passes from the link to the page itself, and the
    // view's load events end it.
    if (failure) {
        m_error = failure;
        m_loading = false;
        // Taken when the request has ended, so a synchronisation that finished during the wait
        // does not count as newer.
        m_failedAt = QDateTime::currentDateTime();
    }
    _redraw();
}

void WebPage::_pushWindow(const QUrl& url) {
    // The nearest NavStack above the page takes the window; with none among the parents the
    // request is ignored.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavStack*>(w)) {
            stack->push(new WebWindow(url, m_title));
            return;
        }
}

// Brings the widgets in line with the state fields. An error wins over an address; with neither,
// the browser face stays up without creating a view.
void WebPage::_redraw() {
    if (m_error) {
        const bool offline = *m_error == kOffline;
        m_failIcon->setPixmap(
            kit::iconPixmap(offline ? QStringLiteral("wifi_off") : QStringLiteral("error_outline"),
                            theme::faint, 40));
        m_failTitle->setText(
            offline ? QStringLiteral("«") + m_title + QStringLiteral("» تحتاج اتصالاً بالإنترنت")
                    : QStringLiteral("تعذّر فتح «") + m_title + QStringLiteral("»"));
        m_failText->setText(offline ? QStringLiteral("باقي البرنامج يعمل كالمعتاد دون إنترنت.")
                                    : *m_error);
        m_stack->setCurrentWidget(m_failure);
        if (m_view) {
            // Deletion is deferred because this can run inside a load event of the same view;
            // m_view is cleared at once so that nothing uses it meanwhile.
            m_view->widget()->deleteLater();
            m_view = nullptr;
        }
        return;
    }
    m_stack->setCurrentWidget(m_browser);
    m_strip->setVisible(m_requesting);
    // The two signs take turns: the strip during the link request, the bar during the page load.
    m_bar->setVisible(m_loading && !m_requesting);
    if (!m_url) return;
    const QUrl url(*m_url);
    // Compared with the address the view was opened with, so following links inside the page does
    // not make a redraw replace the view.
    if (m_view && m_view->home() == url) return;
    // A new view for every new address.
    if (m_view) {
        m_view->widget()->deleteLater();
        m_view = nullptr;
    }
    WebView::Events events;
    events.load = [this](WebView::Load load) {
        switch (load) {
        case WebView::Load::started:
            m_loading = true;
            m_bar->setValue(0);
            m_bar->setVisible(true);
            break;
        case WebView::Load::failed:
            // A failed load is shown as a lost connection, and the redraw then removes this view.
            m_error = kOffline;
            m_loading = false;
            _redraw();
            break;
        case WebView::Load::succeeded:
        case WebView::Load::stopped:
            m_loading = false;
            m_bar->setVisible(false);
            break;
        }
    };
    events.progress = [this](int progress) { m_bar->setValue(progress); };
    events.windowRequested = [this](const QUrl& u) { _pushWindow(u); };
    try {
        // The first call may have to load the engine's library, which can throw with a message
        // meant for the user.
        m_view = webEngine().createView(m_viewBox, std::move(events));
    } catch (const std::exception& e) {
        m_error = QString::fromStdString(e.what());
        m_loading = false;
        // This nested call ends in the error branch, since m_error is now set, and so cannot come
        // back here.
        _redraw();
        return;
    }
    m_viewBox->layout()->addWidget(m_view->widget());
    // On screen and at its size before the engine renders its first frame into it.
    m_viewBox->layout()->activate();
    m_view->widget()->show();
    // Comes after m_view is set, since a load event may lead to _redraw, which finds the view to
    // remove through that field.
    m_view->open(url);
}
