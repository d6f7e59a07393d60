// Root view selection by stage and identity.
#include "desk/ui/app/desk_app.h"

#include "desk/core/desk/desk.h"
#include "desk/core/util/values.h"
#include "desk/ui/setup/lock_screen.h"
#include "desk/ui/setup/setup_screen.h"
#include "desk/ui/shell/desk_shell.h"
#include "desk/ui/web/web_engine.h"

#include <QStackedLayout>

DeskApp::DeskApp(Desk& desk, Nav nav, QWidget* parent)
    : QWidget(parent), m_desk(desk), m_nav(std::move(nav)), m_stack(new QStackedLayout(this)) {
    // The connection reports only later changes, so the first screen is built by the direct
    // _redraw() call below.
    setObjectName(QStringLiteral("deskApp"));
    // Modules show web pages; the window is composed for them from its first frame.
    prepareForWebViews(this);
    connect(&desk, &Desk::changed, this, [this] { _redraw(); });
    _redraw();
}

// A ready stage without a user gives the bare "shell-", while a member whose id is 7 gives
// "shell-7". Two members therefore never compare equal in _redraw(), and each gets a new shell.
QString DeskApp::_identityNow() const {
    switch (m_desk.stage()) {
    case Stage::setup:
        return QStringLiteral("setup");
    case Stage::locked:
        return QStringLiteral("lock");
    case Stage::ready:
        break;
    }
    const auto& user = m_desk.user();
    return QStringLiteral("shell-") +
           (user ? util::s(user->value(QStringLiteral("id")).toVariant()) : QString());
}

void DeskApp::_redraw() {
    const QString identity = _identityNow();
    if (identity == m_identity) {
        // The cast yields null for the setup and lock screens, so only a shell has its navigation
        // refreshed in place.
        if (auto* shell = qobject_cast<DeskShell*>(m_home)) shell->setItems(m_nav(m_desk));
        return;
    }
    // A lock that follows a member's session is a change of user.
    const bool afterSession = m_identity.startsWith(QLatin1String("shell-"));
    // Stored before the screen is built: a change announced during construction then finds the
    // identity equal and builds no second screen. The old value has to be read first, for
    // afterSession.
    m_identity = identity;
    QWidget* next = nullptr;
    if (identity == QLatin1String("setup"))
        next = new SetupScreen(m_desk, this);
    else if (identity == QLatin1String("lock"))
        next = new LockScreen(m_desk, this, afterSession);
    else
        next = new DeskShell(m_desk, m_nav(m_desk), this);
    QWidget* old = m_home;
    m_home = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // Deletion waits for the event loop, because the change that led here may have been emitted
    // from code of the old screen that is still running.
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
}
