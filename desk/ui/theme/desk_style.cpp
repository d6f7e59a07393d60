// Painting of the themed controls.
#include "desk/ui/theme/desk_style.h"

#include "desk/ui/theme/kinds.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>

namespace {

// Thickness of a scroll bar across its direction, in pixels. The thumb is painted 2 pixels in from
// either side, so 6 of these 10 carry colour.
constexpr int kBarThickness = 10;

// The colours of one button in one state. The panel is painted from the ground and border, the
// label from the text colour; a border width of 0 means no outline at all.
struct ButtonLook {
    QColor ground;
    QColor border;
    QColor text;
    qreal borderWidth = 0;
};

using theme::ButtonKind;

// Turns a kind and a widget state into colours. Panel and label are painted in separate calls and
// each asks here, so the result must depend on nothing but the two arguments, or text and ground
// could disagree.
ButtonLook lookFor(ButtonKind kind, const QStyle::State& state) {
    const bool enabled = state & QStyle::State_Enabled;
    // A checked button counts as pressed, so a toggle keeps its pressed ground while it is on.
    // Unlike `hover`, this flag is not cleared for a disabled button, which is why the branches
    // below test `enabled` again beside it.
    const bool down = state & (QStyle::State_Sunken | QStyle::State_On);
    const bool hover = (state & QStyle::State_MouseOver) && enabled;
    if (kind == ButtonKind::Filled || kind == ButtonKind::Danger) {
        const QColor base = kind == ButtonKind::Danger ? theme::danger : theme::brand;
        QColor ground = enabled ? base : theme::brandDisabled;
        // QColor::darker divides the brightness by the factor in percent: the brand blue's 230
        // drops to about 213 under the mouse and 195 while pressed. Pressed wins when both hold.
        if (enabled && (hover || down)) ground = base.darker(down ? 118 : 108);
        return {ground, Qt::transparent, theme::white, 0};
    }
    if (kind == ButtonKind::Text || kind == ButtonKind::Icon) {
        QColor ground = Qt::transparent;
        if (hover) ground = theme::hoverTint();
        // Set after the hover tint so that it replaces it: a button being pressed is normally
        // under the mouse as well.
        if (down && enabled) ground = theme::selectedTint();
        return {ground, Qt::transparent, kind == ButtonKind::Icon ? theme::muted : theme::ink, 0};
    }
    if (kind == ButtonKind::Chip) {
        // A chip looks at the checked state alone, not at `down`, so its ground and border show
        // the choice made rather than the press. Checked also outranks hover.
        const bool on = state & QStyle::State_On;
        return {on      ? theme::soft
                : hover ? theme::tinted
                        : theme::white,
                on ? theme::ink : theme::border, enabled ? theme::ink : theme::faint, on ? 1.5 : 1};
    }
    if (kind == ButtonKind::Tonal) {
        QColor ground = hover ? theme::line : theme::soft;
        if (down && enabled) ground = theme::border;
        return {ground, Qt::transparent, theme::ink, 0};
    }
    if (kind == ButtonKind::Whatsapp)
        return {hover ? theme::overWhite(theme::whatsapp, 0.1) : theme::whatsappGround,
                theme::whatsappBorder, theme::whatsapp, 1};
    if (kind == ButtonKind::DangerOutlined)
        return {hover ? theme::dangerGround : theme::white, theme::overWhite(theme::danger, 0.45),
                theme::danger, 1};
    // outlined (also any button without a kind)
    QColor ground = theme::white;
    if (hover) ground = theme::tinted;
    if (down && enabled) ground = theme::soft;
    return {ground, theme::border, theme::ink, 1};
}

// Fills and outlines a rounded rectangle without crossing `r`. A pen is centred on its path, so
// the path moves in by half the border: a width of 1.5 insets it by 0.75 and the stroke's outer
// edge lands on the edge of `r`. A transparent ground gives an outline only.
void roundedBox(QPainter* p, const QRectF& r, qreal radius, const QColor& ground,
                const QColor& border, qreal width) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const qreal inset = width / 2;
    const QRectF box = r.adjusted(inset, inset, -inset, -inset);
    // A QPen of width 0 is a cosmetic line one pixel wide, so a missing border has to be NoPen.
    p->setPen(width > 0 ? QPen(border, width) : Qt::NoPen);
    p->setBrush(ground);
    p->drawRoundedRect(box, radius, radius);
    p->restore();
}

// A pop-up menu's frame: a white panel with a border that stands out from white ground and
// a shadow along its lower and outer edges. A menu is a window of its own, opaque where no
// compositor runs, so the shadow is drawn inside its rectangle (kMenuShadow wide, the panel
// width the style reports) rather than blurred around it.
constexpr int kMenuShadow = 3;

// Paints the whole of `r`, leaving none of its pixels to what was there before. For a menu of 100
// by 50 the panel takes the top left 97 by 47, and the last 3 columns and rows hold the shadow.
void menuFrame(QPainter* p, const QRect& r) {
    p->save();
    const QRect panel = r.adjusted(0, 0, -kMenuShadow, -kMenuShadow);
    // From the panel's edge outwards, each band lighter than the one before.
    for (int k = 0; k < kMenuShadow; ++k) {
        // The ink's share falls from 0.16 to 0.11 to 0.06, giving greys of about 218, 230 and 241.
        // They are mixed over white beforehand, so the bands are opaque.
        const QColor band = theme::overWhite(theme::ink, 0.16 - 0.05 * k);
        // Each band is one pixel longer than the one inside it, so its end reaches the column of
        // the side band with the same `k` and the two meet at the lower right corner.
        p->fillRect(QRect(panel.left() + kMenuShadow, panel.bottom() + 1 + k,
                          panel.width() - kMenuShadow + 1 + k, 1),
                    band);
        p->fillRect(QRect(panel.right() + 1 + k, panel.top() + kMenuShadow, 1,
                          panel.height() - kMenuShadow + 1 + k),
                    band);
    }
    // The shadow starts 3 pixels down the right side and 3 pixels in along the bottom. The two
    // squares left open there get a near-white, as they would otherwise show unpainted pixels.
    const QColor behind = theme::overWhite(theme::ink, 0.04);
    p->fillRect(QRect(panel.right() + 1, r.top(), kMenuShadow, kMenuShadow), behind);
    p->fillRect(QRect(r.left(), panel.bottom() + 1, kMenuShadow, kMenuShadow), behind);
    p->fillRect(panel, theme::white);
    p->setPen(theme::hoverEdge);
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height;
    // without the adjustment the border would run into the first shadow band.
    p->drawRect(panel.adjusted(0, 0, -1, -1));
    p->restore();
}

// Focus reached from the keyboard (Tab, arrows, shortcuts); a click shows no ring.
bool keyboardFocus(const QStyleOption* opt) {
    return (opt->state & QStyle::State_HasFocus) &&
           (opt->state & QStyle::State_KeyboardFocusChange);
}

// The focus ring: a brand line along the control's edge with a white line inside it, so
// that it reads on white grounds and on filled (brand or red) ones alike.
void focusRing(QPainter* p, const QRectF& r, qreal radius) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setBrush(Qt::NoBrush);
    // The two strokes touch without a gap: the brand line covers 0 to 2 pixels from the edge, the
    // white one 2 to 3.5. The white line's radius shrinks with its inset and stops at 0 for nearly
    // square corners.
    p->setPen(QPen(theme::white, 1.5));
    p->drawRoundedRect(r.adjusted(2.75, 2.75, -2.75, -2.75), qMax<qreal>(0, radius - 2.5),
                       qMax<qreal>(0, radius - 2.5));
    p->setPen(QPen(theme::brand, 2));
    p->drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    p->restore();
}

// Knows single-line and plain multi-line text inputs; for other widgets, and for null, the casts
// fail and the answer is false.
bool isReadOnlyInput(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) return line->isReadOnly();
    if (const auto* area = qobject_cast<const QPlainTextEdit*>(w)) return area->isReadOnly();
    return false;
}

} // namespace

// The proxy style takes ownership of the Fusion style made here. Each override below handles its
// own cases and hands the rest to that base, so a control not named in them looks as Fusion draws
// it.
DeskStyle::DeskStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// WA_Hover makes Qt repaint a widget when the mouse enters or leaves it. Without it a button's
// hover ground could appear late or linger.
void DeskStyle::polish(QWidget* w) {
    QProxyStyle::polish(w);
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
        w->setAttribute(Qt::WA_Hover);
}

// A case that returns replaces Fusion's drawing altogether; one that breaks out of the switch
// falls through to the base style at the end.
void DeskStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                              const QWidget* w) const {
    switch (pe) {
    case PE_FrameFocusRect:
        return; // focus shows on the input border, never as a dotted frame
    case PE_PanelButtonCommand: {
        const ButtonKind kind = theme::buttonKind(w);
        const ButtonLook look = lookFor(kind, opt->state);
        const int radius =
            theme::px(kind == ButtonKind::Chip ? theme::Radius::Chip : theme::Radius::Button);
        roundedBox(p, opt->rect, radius, look.ground, look.border, look.borderWidth);
        // Drawn after the box, which would otherwise cover it, and with the same radius so that
        // the ring follows the corners.
        if (keyboardFocus(opt)) focusRing(p, opt->rect, radius);
        return;
    }
    case PE_PanelLineEdit: {
        // A line edit without a frame reports a line width of 0. It gets a plain fill in the
        // palette's base colour, with no border or rounding.
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt);
            frame && frame->lineWidth <= 0) {
            p->fillRect(opt->rect, opt->palette.base());
            return;
        }
        // Tested before the focus, so a read-only field keeps its grey look even while the cursor
        // is in it.
        if (isReadOnlyInput(w)) {
            roundedBox(p, opt->rect, theme::px(theme::Radius::Button), theme::soft, theme::line, 1);
            return;
        }
        const bool focus = opt->state & State_HasFocus;
        roundedBox(p, opt->rect, theme::px(theme::Radius::Button), theme::white,
                   focus ? theme::brand : theme::border, focus ? 1.5 : 1);
        return;
    }
    case PE_FrameLineEdit:
        return; // drawn with the panel
    case PE_Frame:
        // Frames marked as inputs get an outline over a transparent ground, which leaves the area
        // inside to the widget itself. Unmarked frames go on to Fusion.
        if (theme::isInputFrame(w) && isReadOnlyInput(w)) {
            roundedBox(p, opt->rect, theme::px(theme::Radius::Button), Qt::transparent, theme::line,
                       1);
            return;
        }
        if (theme::isInputFrame(w)) {
            // The frame lights up when the focus is on the widget or on anything inside it.
            // focusWidget() is null while no widget of the application has the focus.
            const QWidget* focused = QApplication::focusWidget();
            const bool focus = focused && (focused == w || w->isAncestorOf(focused));
            roundedBox(p, opt->rect, theme::px(theme::Radius::Button), Qt::transparent,
                       focus ? theme::brand : theme::border, focus ? 1.5 : 1);
            return;
        }
        break;
    case PE_PanelTipLabel:
        roundedBox(p, opt->rect, theme::px(theme::Radius::Chip), theme::ink, Qt::transparent, 0);
        return;
    case PE_IndicatorCheckBox: {
        const bool on = opt->state & State_On;
        roundedBox(p, QRectF(opt->rect).adjusted(1, 1, -1, -1), theme::px(theme::Radius::Pill),
                   on ? theme::ink : theme::white, on ? theme::ink : theme::border, 1.5);
        if (on) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(theme::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // For the 18-pixel indicator this is a 10 by 10 area at (4, 4), and the tick runs from
            // (4, 9) down to (7.8, 13) and up to (14, 5).
            const QRectF r = QRectF(opt->rect).adjusted(4, 4, -4, -4);
            const QPointF a(r.left(), r.center().y()),
                b(r.left() + r.width() * 0.38, r.bottom() - 1), c(r.right(), r.top() + 1);
            p->drawPolyline(QList<QPointF>{a, b, c});
            p->restore();
        }
        if (keyboardFocus(opt)) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(Qt::NoBrush);
            p->setPen(QPen(theme::brand, 2));
            p->drawRoundedRect(QRectF(opt->rect).adjusted(-2, -2, 2, 2),
                               theme::px(theme::Radius::Chip), theme::px(theme::Radius::Chip));
            p->restore();
        }
        return;
    }
    // Both elements paint the same complete frame. Its colours are opaque, so drawing it twice
    // gives the same picture.
    case PE_PanelMenu:
    case PE_FrameMenu:
        menuFrame(p, opt->rect);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void DeskStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                            const QWidget* w) const {
    if (ce == CE_PushButtonLabel) {
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            // Icon and text centred as one group, the icon at the start edge.
            const ButtonLook look = lookFor(theme::buttonKind(w), b->state);
            const QFontMetricsF fm(w ? w->font() : p->font());
            // The gap counts only when there are both an icon and a text; a lone icon or text is
            // then centred exactly.
            const int gap = b->text.isEmpty() || b->icon.isNull() ? 0 : theme::px(theme::Space::S);
            const int iconW = b->icon.isNull() ? 0 : b->iconSize.width();
            // Rounded up with 2 pixels to spare, so that a text that fits is not elided through
            // rounding: an advance of 50.3 reserves 53.
            const int textW =
                b->text.isEmpty() ? 0 : int(std::ceil(fm.horizontalAdvance(b->text))) + 2;
            // Capped at the button's width. When the cap applies, the text rectangle takes what
            // the icon and gap leave, and the text is elided to fit it.
            const int total = qMin(iconW + gap + textW, b->rect.width());
            const bool rtl = b->direction == Qt::RightToLeft;
            const int left = b->rect.left() + (b->rect.width() - total) / 2;
            QRect iconRect, textRect;
            // Right to left the group is mirrored: the icon sits at the right end and the text to
            // its left. The icon's top of 0 is provisional and is set below for both directions.
            if (rtl) {
                iconRect = QRect(left + total - iconW, 0, iconW, b->iconSize.height());
                textRect = QRect(left, b->rect.top(), total - iconW - gap, b->rect.height());
            } else {
                iconRect = QRect(left, 0, iconW, b->iconSize.height());
                textRect =
                    QRect(left + iconW + gap, b->rect.top(), total - iconW - gap, b->rect.height());
            }
            iconRect.moveTop(b->rect.top() + (b->rect.height() - b->iconSize.height()) / 2);
            if (iconW > 0) {
                const QIcon::Mode mode = b->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
                b->icon.paint(p, iconRect, Qt::AlignCenter, mode);
            }
            if (textW > 0) {
                p->save();
                p->setPen(look.text);
                p->setFont(w ? w->font() : p->font());
                // Asked through proxy() so that a style wrapped around this one can decide.
                // DeskStyle itself answers 0, which hides the "&" of a label without underlining
                // the letter.
                const int mnemonic = proxy()->styleHint(SH_UnderlineShortcut, b, w)
                                         ? Qt::TextShowMnemonic
                                         : Qt::TextHideMnemonic;
                p->drawText(textRect, Qt::AlignCenter | mnemonic,
                            fm.elidedText(b->text, Qt::ElideRight, textRect.width() + 0.5));
                p->restore();
            }
            return;
        }
    }
    if (ce == CE_ProgressBarGroove) {
        roundedBox(p, opt->rect, opt->rect.height() / 2.0, theme::soft, Qt::transparent, 0);
        return;
    }
    if (ce == CE_ProgressBarContents) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(opt)) {
            const QColor fill = theme::isBrandBar(w) ? theme::brand : theme::ink;
            const QRectF r = opt->rect;
            const qreal radius = r.height() / 2.0;
            // QProgressBar shows a busy state when its minimum and maximum are equal. Handling it
            // first also keeps the division further down from dividing by zero.
            if (bar->maximum <= bar->minimum) {
                // Busy without a value: a third of the track sweeping along it.
                const int phase = w ? int(w->property("phase").toInt()) : 0;
                const qreal part = r.width() / 3;
                // The position comes from the widget's "phase" property, 6 pixels a step, so the
                // bar moves only if that property changes and the widget repaints. On a track of
                // 300 the part is 100 wide and the cycle 400: phase 0 puts it just outside the
                // left end, phase 50 at 200. The clip cuts it off at both ends.
                const qreal x = r.left() + std::fmod(phase * 6.0, r.width() + part) - part;
                p->save();
                p->setClipRect(r);
                roundedBox(p, QRectF(x, r.top(), part, r.height()), radius, fill, Qt::transparent,
                           0);
                p->restore();
                return;
            }
            // Converted to a real number before dividing, as whole numbers would give 0 until the
            // bar is full. With a range of 0 to 200, a progress of 50 fills a quarter: 75 of 300
            // pixels.
            const qreal share = qreal(bar->progress - bar->minimum) / (bar->maximum - bar->minimum);
            const qreal width = r.width() * share;
            // Also covers a bar that was reset, whose value lies below its minimum and gives a
            // negative width.
            if (width <= 0) return;
            const bool rtl = bar->direction == Qt::RightToLeft;
            const QRectF filled = rtl ? QRectF(r.right() - width, r.top(), width, r.height())
                                      : QRectF(r.left(), r.top(), width, r.height());
            roundedBox(p, filled, radius, fill, Qt::transparent, 0);
            return;
        }
    }
    // No percentage is written on the bar, whatever its text settings.
    if (ce == CE_ProgressBarLabel) return;
    QProxyStyle::drawControl(ce, opt, p, w);
}

void DeskStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                   const QWidget* w) const {
    if (cc == CC_ScrollBar) {
        // Only the thumb is painted, with no groove or arrows. An empty rectangle means that there
        // is nothing to scroll, and the bar then stays blank.
        const QRect slider = subControlRect(cc, opt, SC_ScrollBarSlider, w);
        if (slider.isEmpty()) return;
        const bool hot = opt->activeSubControls & SC_ScrollBarSlider;
        const bool horizontal = opt->state & State_Horizontal;
        const QRectF thumb = horizontal ? QRectF(slider).adjusted(0, 2, 0, -2)
                                        : QRectF(slider).adjusted(2, 0, -2, 0);
        roundedBox(p, thumb, theme::px(theme::Radius::Thumb),
                   theme::alpha(theme::ink2, hot ? 70 : 38), Qt::transparent, 0);
        return;
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
    // Fusion has drawn the box by now; the ring goes on top of it.
    if (cc == CC_ComboBox && keyboardFocus(opt))
        focusRing(p, opt->rect, theme::px(theme::Radius::Button));
}

// The one source of the scroll bar's geometry: painting and hit testing both ask here, so the
// thumb that is seen is the thumb that can be grabbed.
QRect DeskStyle::subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                                const QWidget* w) const {
    if (cc == CC_ScrollBar) {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!bar) return {};
        const bool horizontal = bar->orientation == Qt::Horizontal;
        const QRect groove = opt->rect;
        const int length = horizontal ? groove.width() : groove.height();
        const int range = bar->maximum - bar->minimum;
        // The thumb takes the share of the bar that one page has of the whole content: length 200,
        // page 100 and range 300 give 200 * 100 / 400 = 50. The product is formed in 64 bits
        // because a long document could overflow an int.
        int thumb =
            range > 0 ? int(qint64(length) * bar->pageStep / (range + bar->pageStep)) : length;
        // Keeps the thumb large enough to grab in long content. On a bar shorter than 28 the lower
        // limit becomes the bar's length, since qBound needs its minimum not to exceed its
        // maximum.
        thumb = qBound(qMin(28, length), thumb, length);
        // The thumb travels over what it leaves free. In the example above that is 150 pixels, so
        // a slider position of 150 out of 300 puts it at 75.
        const int pos = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                                length - thumb, bar->upsideDown);
        QRect slider = horizontal ? QRect(groove.left() + pos, groove.top(), thumb, groove.height())
                                  : QRect(groove.left(), groove.top() + pos, groove.width(), thumb);
        switch (sc) {
        case SC_ScrollBarGroove:
            return groove;
        case SC_ScrollBarSlider:
            return range > 0 ? visualRect(bar->direction, groove, slider) : QRect();
        case SC_ScrollBarSubPage:
            return horizontal ? QRect(groove.topLeft(), QPoint(slider.left() - 1, groove.bottom()))
                              : QRect(groove.topLeft(), QPoint(groove.right(), slider.top() - 1));
        case SC_ScrollBarAddPage:
            return horizontal
                       ? QRect(QPoint(slider.right() + 1, groove.top()), groove.bottomRight())
                       : QRect(QPoint(groove.left(), slider.bottom() + 1), groove.bottomRight());
        // The arrow buttons get no area, which is why the groove can span the full length.
        default:
            return {};
        }
    }
    return QProxyStyle::subControlRect(cc, opt, sc, w);
}

QStyle::SubControl DeskStyle::hitTestComplexControl(ComplexControl cc,
                                                    const QStyleOptionComplex* opt,
                                                    const QPoint& pos, const QWidget* w) const {
    if (cc == CC_ScrollBar) {
        // The first match wins, with the thumb asked before the page areas. A point in none of
        // them, as on a bar with nothing to scroll, hits nothing.
        for (SubControl sc : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage})
            if (subControlRect(cc, opt, sc, w).contains(pos)) return sc;
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(cc, opt, pos, w);
}

int DeskStyle::pixelMetric(PixelMetric pm, const QStyleOption* opt, const QWidget* w) const {
    switch (pm) {
    case PM_MenuPanelWidth:
        // One pixel of border plus the shadow, 4 in all. It keeps the items clear of both, so it
        // has to grow with kMenuShadow.
        return 1 + kMenuShadow;
    case PM_ScrollBarExtent:
        return kBarThickness;
    case PM_ScrollBarSliderMin:
        // The same lower limit as in subControlRect, which does its own bounding; change the two
        // together.
        return 28;
    case PM_ScrollView_ScrollBarOverlap:
        // Scroll bars take up room beside the content instead of lying over it, in keeping with
        // SH_ScrollBar_Transient below, which stops them from fading away.
        return 0;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // The label stays put while a button is pressed; only the ground changes.
        return 0;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        return 18;
    case PM_ToolTipLabelFrameWidth:
        return 6;
    case PM_DefaultFrameWidth:
        // Leaves room for the 1.5-pixel border of a focused input, so the content does not cover
        // it.
        return theme::isInputFrame(w) ? 2 : QProxyStyle::pixelMetric(pm, opt, w);
    default:
        return QProxyStyle::pixelMetric(pm, opt, w);
    }
}

int DeskStyle::styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w,
                         QStyleHintReturn* ret) const {
    switch (sh) {
    case SH_ToolTip_WakeUpDelay:
        return 400;
    case SH_ScrollBar_Transient:
        return 0;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_ScrollView_FrameOnlyAroundContents:
        return 0;
    case SH_UnderlineShortcut:
        // Mnemonic underlines are not drawn (Alt with the letter still works): an underlined
        // letter is a format run of its own, which breaks the joining of an Arabic word, so
        // the labels of Qt's own dialogs in Arabic ("الا&سم", "ا&طبع") showed cut words.
        return 0;
    default:
        return QProxyStyle::styleHint(sh, opt, w, ret);
    }
}

// Adds the padding of the theme and raises controls to its common heights. These are minimums, so
// a larger font still makes a button or line edit taller; only an icon button has a fixed size.
QSize DeskStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                  const QWidget* w) const {
    if (ct == CT_PushButton) {
        const ButtonKind kind = theme::buttonKind(w);
        const bool plain = kind == ButtonKind::Text || kind == ButtonKind::Icon;
        const int side = theme::px(kind == ButtonKind::Filled ? theme::Space::L
                                   : plain                    ? theme::Space::Snug
                                                              : theme::Space::Cozy);
        QSize s(
            size.width() + 2 * side,
            qMax(size.height() + 12, plain ? theme::compactControlHeight : theme::controlHeight));
        // An icon button is a fixed square, whatever the size of its contents.
        if (kind == ButtonKind::Icon)
            s = QSize(theme::compactControlHeight, theme::compactControlHeight);
        // Stops a very short label from making a button narrower than the minimum height for its
        // kind.
        s.setWidth(qMax(s.width(), plain ? theme::compactControlHeight : theme::controlHeight));
        return s;
    }
    if (ct == CT_LineEdit) {
        QSize s = QProxyStyle::sizeFromContents(ct, opt, size, w);
        s.setHeight(qMax(s.height(), theme::controlHeight));
        return s;
    }
    return QProxyStyle::sizeFromContents(ct, opt, size, w);
}
