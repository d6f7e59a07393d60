// SplitScreen's two layouts.
#include "desk/ui/setup/split_screen.h"

#include "desk/core/desk/desk.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/shell/wordmark.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Presents one child widget in two layouts, a form pane beside a presentation pane or a header
// band above the form, switching at this width in pixels. Both views are built once and kept in
// m_stack, while the single child moves between m_wideSlot and m_narrowSlot. resizeEvent() picks
// the mode and _layout() carries it out. The headline exists once in each view, so setHeadline()
// updates both labels.
constexpr int kBreak = 720;

// A tinted area with a line at one edge.
class Tinted final : public QWidget {
public:
    Tinted(Qt::Edge lineAt, QWidget* parent) : QWidget(parent), m_edge(lineAt) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::tinted);
        switch (m_edge) {
        case Qt::BottomEdge:
            // Pixel rows count from 0, so the last row of a 100 pixel high band is 99.
            p.fillRect(QRect(0, height() - 1, width(), 1), theme::line);
            break;
        case Qt::LeftEdge:
            p.fillRect(QRect(0, 0, 1, height()), theme::line);
            break;
        case Qt::RightEdge:
            p.fillRect(QRect(width() - 1, 0, 1, height()), theme::line);
            break;
        // Qt::TopEdge ends up here and gets the tint without a line.
        default:
            break;
        }
    }

private:
    Qt::Edge m_edge;
};

QScrollArea* scroller(QWidget* parent) {
    auto* s = new QScrollArea(parent);
    s->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so texts wrap instead of running under the hidden
    // horizontal scroll bar; only the height scrolls.
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return s;
}

QWidget* featureRow(const SplitScreen::Feature& f, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = kit::hbox(row, theme::Space::M);
    auto* box = new kit::Card(row, theme::Radius::Button);
    box->setFixedSize(32, 32);
    auto* inBox = new QHBoxLayout(box);
    inBox->setContentsMargins(QMargins());
    // The first half of a feature is the icon's name and the second its text.
    inBox->addWidget(new kit::IconLabel(f.first, theme::ink2, 18, box), 0, Qt::AlignCenter);
    line->addWidget(box);
    // The stretch gives the text all the width beside the fixed 32 pixel box, and it wraps within
    // that.
    line->addWidget(kit::label(f.second, theme::font(theme::Type::Input), theme::ink2, true, row),
                    1);
    return row;
}

} // namespace

SplitScreen::SplitScreen(Desk& desk, QWidget* child, const QString& headline,
                         QList<Feature> features, QWidget* parent)
    : QWidget(parent), m_child(child), m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("splitScreen"));
    setAutoFillBackground(true);

    // Wide: form pane (5 parts) and presentation pane (4 parts).
    m_wideView = new QWidget(this);
    auto* panes = kit::hbox(m_wideView, theme::Space::None);
    auto* formScroll = scroller(m_wideView);
    auto* formPane = new QWidget(formScroll);
    auto* formCol = new QVBoxLayout(formPane);
    formCol->setContentsMargins(kit::Insets::all(theme::Space::XXXL).margins());
    formCol->addStretch(1);
    auto* column = new QWidget(formPane);
    // The fixed width keeps the inputs from growing with the window; the extra space goes to the
    // stretches around the column.
    column->setFixedWidth(380);
    m_wideSlot = new QVBoxLayout(column);
    m_wideSlot->setContentsMargins(QMargins());
    // Centred by stretches rather than alignment, so the column gets the height its
    // wrapped texts need at its fixed width.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(column);
    centre->addStretch(1);
    formCol->addLayout(centre);
    formCol->addStretch(1);
    formScroll->setWidget(formPane);
    panes->addWidget(formScroll, 5);

    // The line belongs on the side that faces the form. A right-to-left row puts the form on the
    // right, so this pane then draws its right edge. The direction is read once, during
    // construction.
    auto* show = new Tinted(isRightToLeft() ? Qt::RightEdge : Qt::LeftEdge, m_wideView);
    // Set on the pane itself, so its content runs right-to-left even if the screen around it
    // doesn't.
    show->setLayoutDirection(Qt::RightToLeft);
    auto* showCol = kit::vbox(show, theme::Space::Cozy, kit::Insets::all(theme::Space::Huge));
    showCol->addWidget(new Wordmark(28, show), 0, Qt::AlignLeading);
    showCol->addStretch(1);
    auto* chip = new kit::Card(show, theme::Radius::Chip);
    chip->setGround(theme::selectedTint());
    chip->setBorder(Qt::transparent, 0);
    auto* chipRow = kit::hbox(chip, theme::Space::Tight,
                              kit::Insets::sides(theme::Space::Snug, theme::Space::XS));
    chipRow->addWidget(
        new kit::IconLabel(QStringLiteral("medical_services"), theme::ink, 16, chip));
    chipRow->addWidget(kit::label(desk.product().nameAr,
                                  theme::font(theme::Type::Label, theme::Weight::Medium),
                                  theme::ink, false, chip));
    showCol->addWidget(chip, 0, Qt::AlignLeading);
    auto* head =
        kit::label(headline, theme::font(theme::Type::DisplayLarge), theme::ink, true, show);
    head->setObjectName(QStringLiteral("headline"));
    // Kept for setHeadline(), as is the smaller label of the narrow view below.
    m_headlines << head;
    showCol->addWidget(head);
    kit::gap(showCol, theme::Space::S);
    for (const Feature& f : features)
        showCol->addWidget(featureRow(f, show));
    showCol->addStretch(1);
    showCol->addWidget(kit::label(QStringLiteral("الإصدار ") + desk.product().version,
                                  theme::font(theme::Type::Meta), theme::faint, false, show));
    // Shares the width with the form's 5 parts: 900 pixels split into 500 and 400, as long as the
    // minimum sizes allow it.
    panes->addWidget(show, 4);
    m_stack->addWidget(m_wideView);

    // Narrow: a header band over the form, all in one scrolling column.
    auto* narrowScroll = scroller(this);
    m_narrowView = narrowScroll;
    auto* narrow = new QWidget(narrowScroll);
    auto* narrowCol = kit::vbox(narrow, theme::Space::None);
    auto* band = new Tinted(Qt::BottomEdge, narrow);
    auto* bandCol = kit::vbox(
        band, theme::Space::M,
        kit::Insets{theme::Space::Wide, theme::Space::XL, theme::Space::Wide, theme::Space::XL});
    bandCol->addWidget(new Wordmark(24, band), 0, Qt::AlignLeading);
    auto* small =
        kit::label(headline, theme::font(theme::Type::DisplaySmall), theme::ink, true, band);
    m_headlines << small;
    bandCol->addWidget(small);
    narrowCol->addWidget(band);
    auto* narrowBody = new QWidget(narrow);
    m_narrowSlot = new QVBoxLayout(narrowBody);
    m_narrowSlot->setContentsMargins(kit::Insets::all(theme::Space::Wide).margins());
    narrowCol->addWidget(narrowBody);
    // Takes up spare height, so the band and the form stay at the top of a tall window.
    narrowCol->addStretch(1);
    narrowScroll->setWidget(narrow);
    m_stack->addWidget(m_narrowView);

    m_wide = false; // force the first placement
    // Asking for the mode that m_wide doesn't hold gets past the early return even when the child
    // already has a parent. The first resize event then corrects the mode if the window is narrow.
    _layout(true);
}

void SplitScreen::setHeadline(const QString& headline) {
    for (QLabel* l : m_headlines)
        l->setText(headline);
}

void SplitScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit itself counts as wide: 720 gives two panes and 719 the single column.
    _layout(event->size().width() >= kBreak);
}

void SplitScreen::_layout(bool wide) {
    // Resizing within one mode costs nothing. The parent check makes sure that a child not yet
    // placed is put in a slot even if the mode matches.
    if (wide == m_wide && m_child->parentWidget()) return;
    m_wide = wide;
    if (wide)
        m_wideSlot->addWidget(m_child);
    else
        m_narrowSlot->addWidget(m_child);
    m_stack->setCurrentWidget(wide ? m_wideView : m_narrowView);
}
