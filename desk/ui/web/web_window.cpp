// WebWindow.
#include "desk/ui/web/web_window.h"

#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/web/web_engine.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QVBoxLayout>

// Builds a whole screen in its constructor: a bar with back, title and print, a divider, and a web
// view filling the rest. The back button and Esc pop the nearest NavStack above, and a window
// requested by the page is pushed onto that same stack as another WebWindow. If the engine cannot
// be created, its message takes the view's place and m_view stays null.
WebWindow::WebWindow(const QUrl& url, const QString& title, QWidget* parent)
    : QWidget(parent), m_url(url) {
    setObjectName(QStringLiteral("webWindow"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(10);
    auto* back =
        kit::iconButton(QStringLiteral("arrow_forward"), QStringLiteral("رجوع (Esc)"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    // Looks for the stack at the time of the click, because the window may be constructed without
    // a parent and placed in a stack afterwards.
    const auto goBack = [this] {
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* stack = qobject_cast<NavStack*>(w)) {
                stack->pop();
                return;
            }
    };
    connect(back, &QPushButton::clicked, this, goBack);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc counts only while the focus is in this screen; the default context would react to it
    // anywhere in the top-level window.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, goBack);
    row->addWidget(back);
    row->addWidget(kit::label(title, theme::ts(15, 600), theme::ink), 1);
    auto* print = kit::button(QStringLiteral("طباعة"), theme::ButtonKind::Filled,
                              QStringLiteral("print"), bar);
    print->setObjectName(QStringLiteral("printButton"));
    connect(print, &QPushButton::clicked, this, [this] {
        // Connected before the view exists, hence the check at each click.
        if (m_view) m_view->printPage();
    });
    row->addWidget(print);
    col->addWidget(bar);
    col->addWidget(kit::divider(Qt::Horizontal, this));
    WebView::Events events;
    // A window opened from this one follows the same rule.
    events.windowRequested = [this, title](const QUrl& next) {
        // `title` is captured by value because this callback outlives the constructor's reference
        // parameter; the new window carries the same title.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* stack = qobject_cast<NavStack*>(w)) {
                stack->push(new WebWindow(next, title));
                return;
            }
    };
    try {
        m_view = webEngine().createView(this, std::move(events));
    } catch (const std::exception& e) {
        // Without a view there is nothing to print, while the back button keeps working.
        print->setEnabled(false);
        auto* failure =
            kit::label(QString::fromStdString(e.what()), theme::ts(14), theme::muted, true, this);
        failure->setAlignment(Qt::AlignCenter);
        col->addWidget(failure, 1);
        return;
    }
    col->addWidget(m_view->widget(), 1);
    m_view->open(url);
}
