// DeskPage layout and the back behaviour.
#include "desk/ui/shell/desk_page.h"

#include "desk/ui/kit/button.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/shell/nav_stack.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

// Builds a page from a header row and a body area, and gives it a way back to the screen below it.
// The back button and the Esc shortcut both call goBack, which looks up the parent chain for the
// NavStack that holds the page. Esc works only while the focus is inside the page, so showEvent
// moves the focus there if needed. The page knows its stack only through its parents, so it can be
// built before it is pushed.
DeskPage::DeskPage(const QString& title, QWidget* body, DeskPageOptions options, QWidget* parent)
    : QWidget(parent), m_body(body), m_back(options.back) {
    setObjectName(QStringLiteral("deskPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::white);
    setPalette(pal);

    auto* col = kit::vbox(this, theme::Space::None);

    auto* header = new QWidget(this);
    auto* row = kit::hbox(
        header, theme::Space::Snug,
        kit::Insets{theme::Space::XXL, theme::Space::XL, theme::Space::XXL, theme::Space::L});
    // One flag decides on both the button here and the Esc shortcut at the end.
    if (m_back) {
        auto* back =
            kit::iconButton(QStringLiteral("arrow_forward"), QStringLiteral("رجوع (Esc)"), header);
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QPushButton::clicked, this, [this] { goBack(); });
        row->addWidget(back, 0, Qt::AlignVCenter);
        kit::gap(row, theme::Space::XS);
    }
    auto* titles = new QVBoxLayout;
    titles->setSpacing(theme::px(theme::Space::XXS));
    m_title = new kit::ElidedLabel(title, header);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setFont(theme::font(theme::Type::Display));
    kit::setTextColor(m_title, theme::ink);
    // Ignored lets the layout squeeze the title below its text width, so a long title is elided
    // instead of widening the page.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_title->setMinimumHeight(QFontMetrics(theme::font(theme::Type::Display)).height());
    titles->addWidget(m_title);
    if (!options.subtitle.isEmpty()) {
        auto* sub = kit::label(options.subtitle, theme::font(theme::Type::Body), theme::muted,
                               false, header);
        sub->setObjectName(QStringLiteral("pageSubtitle"));
        titles->addWidget(sub);
    }
    row->addLayout(titles, 1);
    // Adding an action to the row makes it a child of the header, which then owns it.
    for (QWidget* a : options.actions)
        row->addWidget(a, 0, Qt::AlignVCenter);
    col->addWidget(header);

    m_bodyArea = new QWidget(this);
    // A plain QWidget takes no focus by default; this policy makes the area a focus stop for
    // clicks and Tab too.
    m_bodyArea->setFocusPolicy(Qt::StrongFocus);
    auto* bodyLayout = new QVBoxLayout(m_bodyArea);
    bodyLayout->setContentsMargins(kit::Insets{
        .left = theme::Space::XXL, .right = theme::Space::XXL, .bottom = theme::Space::XL}
                                       .margins());
    // A null body is allowed and leaves the area empty.
    if (body) bodyLayout->addWidget(body);
    col->addWidget(m_bodyArea, 1);

    if (m_back) {
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Limits Esc to focus within this page, so that other kept-alive pages in the same window
        // do not compete for the key.
        esc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(esc, &QShortcut::activated, this, [this] { goBack(); });
    }
}

QString DeskPage::title() const {
    return m_title->fullText();
}

void DeskPage::goBack() {
    // The nearest stack wins if stacks are nested. Outside a stack the loop runs out and nothing
    // happens; on a stack's first screen pop refuses.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* stack = qobject_cast<NavStack*>(w)) {
            stack->pop();
            return;
        }
}

void DeskPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The body takes the focus so that Esc works at once, unless a child already has it.
    QTimer::singleShot(0, this, [this] {
        // focusWidget only tells which child last asked for the focus, so hasFocus checks that it
        // really holds the keyboard now.
        QWidget* focused = focusWidget();
        if (!focused || !isAncestorOf(focused) || !focused->hasFocus())
            m_bodyArea->setFocus(Qt::OtherFocusReason);
    });
}
