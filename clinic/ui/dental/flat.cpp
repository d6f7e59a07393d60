// Flat and Tooth: the chart's geometry, painting, picking and hover texts.
#include "clinic/ui/dental/flat.h"

#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

using namespace dental;

namespace {

// The chart's fixed geometry, in logical pixels.
constexpr int kGap = 4;         // between teeth of one quadrant
constexpr int kBarGap = 6;      // each side of the bar between quadrants
constexpr int kBarHeight = 64;  // the bar itself is 1 wide
constexpr int kRowGap = 10;     // between rows of one half
constexpr int kDividerGap = 12; // each side of the divider between the halves
// The width that rows are laid out in. With the margins it gives the natural width: 820 + 2 × 4 =
// 828.
constexpr int kDividerWidth = 820;
constexpr int kMargin = 4;
constexpr int kDot = 7;
// The faces lie in a 3 × 3 grid: the middle cell and the four beside it are used, the corners stay
// empty.
constexpr int kCell = Tooth::grid / 3;
// Just below the number, whose box runs from 2 to 18.
constexpr int kGridTop = 20;
constexpr int kToothTip = 500; // ms before the tooth's hover text
constexpr int kFaceTip = 700;  // ms before a face's hover text

QColor rgb(Rgb c) {
    return QColor::fromRgb(c);
}

QString text(const Row& row, const char* key) {
    return util::s(row.value(QLatin1String(key)));
}

// The grid cell (column, row) of a face on tooth `number`.
QPoint cellOf(int number, QChar face) {
    // The string lists the four side faces of this tooth in the order top, left, right, bottom. A
    // letter at index 2 thus goes to cell (2, 1), and the same letter may lie elsewhere on another
    // tooth.
    const QString sides = toothFaces(number);
    if (face == u'O') return {1, 1};
    const int at = int(sides.indexOf(face));
    switch (at) {
    case 0:
        return {1, 0};
    case 1:
        return {0, 1};
    case 2:
        return {2, 1};
    case 3:
        return {1, 2};
    default:
        // A letter that this tooth doesn't have. faceRect turns the negative column into an empty
        // rectangle, which contains no point.
        return {-1, -1};
    }
}

} // namespace

Tooth::Tooth(int number, const Rows& items, const ToothState& state, bool selected,
             QString chosenFaces)
    : m_number(number), m_items(items), m_state(state), m_selected(selected),
      m_chosen(std::move(chosenFaces)) {}

QRectF Tooth::numberRect() {
    return {0, 2, qreal(width), 16};
}

// In the tooth's own coordinates, with the origin at its top left corner. Painting and picking
// both use it, so what is drawn is what a click hits.
QRectF Tooth::faceRect(int number, QChar face) {
    const QPoint c = cellOf(number, face);
    if (c.x() < 0) return {};
    const qreal left = (width - grid) / 2.0;
    return {left + c.x() * kCell, qreal(kGridTop + c.y() * kCell), qreal(kCell), qreal(kCell)};
}

// Corner cells, the number and the frame belong to no face and give none, which callers treat as
// the tooth itself. A point on the edge between two faces goes to the one that comes first in
// faceOrder.
std::optional<QChar> Tooth::faceAt(int number, QPointF local) {
    for (const QChar f : QStringView(faceOrder))
        if (faceRect(number, f).contains(local)) return f;
    return std::nullopt;
}

// Paints in the tooth's own logical coordinates, from back to front: frame, number, faces, cross,
// dot. The painter's state is saved and restored, since opacity, pen, brush and font are all
// changed.
void Tooth::paint(QPainter& p) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Holds until the restore, so a missing tooth's cross and dot are faded too.
    if (m_state.missing) p.setOpacity(0.35);
    // The frame is filled twice (its border colour, then the ground inset by the border's
    // width) rather than stroked: stroking a wide rounded outline costs several times more.
    QColor edge = theme::line;
    qreal edgeWidth = 1;
    if (m_selected || !m_state.planned.isEmpty()) {
        // Selection wins over planned work: a tooth that is both gets the full brand colour, one
        // that is only planned the paler one.
        edge = m_selected ? theme::brand : theme::alpha(theme::brand, 140);
        edgeWidth = 1.6;
    }
    const QRectF frame(0, 0, width, height);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawRoundedRect(frame, 8, 8);
    p.setBrush(m_selected ? theme::toothSelected : theme::white);
    // The radius shrinks by the same amount as the frame, for example 8 - 1.6 = 6.4, so the border
    // keeps its width around the corners.
    p.drawRoundedRect(frame.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth), 8 - edgeWidth,
                      8 - edgeWidth);

    p.setPen(m_selected ? theme::brand : theme::muted);
    static const QFont number = theme::font(theme::Type::Caption, theme::Weight::Bold);
    p.setFont(number);
    p.drawText(numberRect(), Qt::AlignCenter, QString::number(m_number));

    // A finding that colours the whole tooth hides the colours of single faces.
    const bool body = paintsBody(m_state);
    const QColor blank = theme::alpha(theme::faceBlank, theme::faceBlankAlpha);
    for (const QChar f : QStringView(faceOrder)) {
        // Half a pixel off each side leaves a line one pixel wide between neighbouring cells.
        QRectF r = faceRect(m_number, f).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = blank;
        if (body)
            fill = rgb(dentalColor(m_state.code));
        else if (m_state.surfaces.contains(f))
            fill = rgb(m_state.surfaces.value(f));
        p.setPen(Qt::NoPen);
        // The chosen face is first filled with the brand colour, then its own colour is drawn 2
        // pixels further in. That leaves a frame, and the finding stays visible.
        if (m_chosen.contains(f)) {
            p.setBrush(theme::brand);
            p.drawRect(r);
            r.adjust(2, 2, -2, -2);
        }
        p.setBrush(fill);
        p.drawRect(r);
    }
    if (m_state.missing) {
        const qreal left = (width - grid) / 2.0 - 2;
        const QRectF g(left, kGridTop - 2, grid + 4, grid + 4);
        p.setPen(QPen(theme::missingCross, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    }
    // There is room for one dot, so only the first condition shows in the drawing; the hover text
    // lists all the items.
    if (!m_state.conditions.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(dentalColor(m_state.conditions.first())));
        p.drawEllipse(QRectF((width - kDot) / 2.0, kGridTop + grid + 5, kDot, kDot));
    }
    p.restore();
}

// The number, then one line per item: label, faces in brackets if there are any, and status.
QString Tooth::tip() const {
    QString t = QStringLiteral("السن ") + QString::number(m_number);
    for (const Row& item : m_items) {
        t += QLatin1Char('\n') + dentalLabel(text(item, "code"));
        if (const QString f = text(item, "surfaces"); !f.isEmpty())
            t += QStringLiteral(" (") + f + QLatin1Char(')');
        t += QStringLiteral(" — ") + statusLabel(text(item, "status"));
    }
    return t;
}

// The widget holds the teeth's places, their states and a cache of painted teeth. It works in
// logical pixels at natural size; _scale and _offset fit that to the widget, and _logical takes
// mouse positions back.
Flat::Flat(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dentalFlat"));
    // Anatomical geometry: the patient's right stays on the left in the mirrored window.
    setLayoutDirection(Qt::LeftToRight);
    // Without tracking, move events come only while a button is held, and hover texts would not
    // appear.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_hover.setSingleShot(true);
    connect(&m_hover, &QTimer::timeout, this, &Flat::_showTip);
    // Fills the places for the initial view, which the size hints, painting and picking all rely
    // on.
    _layout();
}

// The cached pictures stay valid, because a tooth looks the same wherever it stands. The geometry
// must be announced, since the height depends on the number of rows.
void Flat::setView(const QString& view) {
    if (view == m_view) return;
    m_view = view;
    _layout();
    updateGeometry();
    update();
}

// The states are worked out once here rather than at each paint. Any tooth may have changed, so
// all the pictures go. Teeth without items get no cell and are drawn from m_empty.
void Flat::setItems(const Rows& items) {
    m_cells.clear();
    m_pictures.clear();
    const QMap<int, Rows> groups = byTooth(items);
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        m_cells.insert(it.key(), Cell{it.value(), toothState(it.value())});
    update();
}

// Drops only the pictures that change, by comparing with the old selection, which must therefore
// be replaced last. Going from 11, 12 to 12, 13 with the same faces on 12 repaints 11 and 13 and
// keeps 12.
void Flat::setSelection(const QList<int>& selected, const QMap<int, QString>& faces) {
    for (const int t : m_selected)
        if (!selected.contains(t) || faces.value(t) != m_faces.value(t)) m_pictures.remove(t);
    for (const int t : selected)
        if (!m_selected.contains(t)) m_pictures.remove(t);
    m_selected = selected;
    m_faces = faces;
    update();
}

// Only clicks depend on this; hover texts also work in a read-only chart.
void Flat::setEditable(bool editable) {
    m_editable = editable;
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QList<int> Flat::teeth() const {
    QList<int> all;
    for (const auto& row : m_rows)
        all << row;
    return all;
}

int Flat::naturalWidth() {
    return kDividerWidth + 2 * kMargin;
}

// Each half has one row gap fewer than it has rows, hence n - 2 in all. Two rows give 8 + 2 × the
// tooth height + 24 + 1. This must agree with the steps in _layout, or the last row would be cut
// off.
int Flat::naturalHeight() const {
    const int n = int(m_rows.size());
    return 2 * kMargin + n * Tooth::height + (n - 2) * kRowGap + 2 * kDividerGap + 1;
}

// Works out where everything of the current view stands, in logical pixels. Teeth outside the view
// have no entry in m_origin, and so are neither drawn nor picked.
void Flat::_layout() {
    m_rows = viewRows(m_view);
    m_origin.clear();
    m_bars.clear();
    m_rowTops.clear();
    qreal y = kMargin;
    const int half = int(m_rows.size()) / 2;
    for (int r = 0; r < m_rows.size(); ++r) {
        if (r == half) {
            // y already includes the gap after the row above, so that gap is taken back: the
            // divider lies 12 below the row, not 22.
            m_dividerY = y + kDividerGap - kRowGap;
            y = m_dividerY + 1 + kDividerGap;
        }
        const QList<int>& row = m_rows[r];
        const int count = int(row.size());
        const qreal rowWidth = count * Tooth::width + (count - 2) * kGap + 2 * kBarGap + 1;
        qreal x = kMargin + (kDividerWidth - rowWidth) / 2.0;
        m_rowTops << y;
        for (int t = 0; t < count; ++t) {
            if (t == count / 2) {
                x += kBarGap - kGap;
                m_bars << x;
                x += 1 + kBarGap;
            } else if (t > 0) {
                x += kGap;
            }
            m_origin.insert(row[t], QPointF(x, y));
            x += Tooth::width;
        }
        y += Tooth::height + kRowGap;
    }
}

// Shrinks the chart to the width but never enlarges it: 414 pixels give 0.5, while 1000 still give
// 1.
qreal Flat::_scale() const {
    return std::min(1.0, qreal(width()) / naturalWidth());
}

// Centres the chart sideways: at a width of 1000 there are (1000 - 828) / 2 = 86 pixels on each
// side. Once the chart is shrunk the offset is 0.
QPointF Flat::_offset() const {
    return {(width() - naturalWidth() * _scale()) / 2.0, 0};
}

// The inverse of the transformation in paintEvent; the offset comes off before the division,
// because it is in widget pixels.
QPointF Flat::_logical(QPointF pos) const {
    return (pos - _offset()) / _scale();
}

// Must use the same rule as _scale, but for a width the widget doesn't have yet. Rounding up keeps
// the last line of pixels inside.
int Flat::heightForWidth(int w) const {
    return int(std::ceil(naturalHeight() * std::min(1.0, qreal(w) / naturalWidth())));
}

QSize Flat::sizeHint() const {
    return {naturalWidth(), naturalHeight()};
}

QSize Flat::minimumSizeHint() const {
    return {naturalWidth() / 2, naturalHeight() / 2};
}

// In widget coordinates; empty for a tooth that the current view doesn't show.
QRectF Flat::toothRect(int number) const {
    if (!m_origin.contains(number)) return {};
    const QRectF logical(m_origin.value(number), QSizeF(Tooth::width, Tooth::height));
    return {logical.topLeft() * _scale() + _offset(), logical.size() * _scale()};
}

QRectF Flat::faceRect(int number, QChar face) const {
    if (!m_origin.contains(number)) return {};
    const QRectF local = Tooth::faceRect(number, face).translated(m_origin.value(number));
    return {local.topLeft() * _scale() + _offset(), local.size() * _scale()};
}

// The painter must already be in logical coordinates; `scale` is the number of device pixels per
// logical one and serves only the sharpness of the cached pictures. The cache is keyed by tooth
// number alone, so whatever changes a tooth's look has to drop its picture, as setItems and
// setSelection do.
void Flat::paintChart(QPainter& p, qreal scale) const {
    // Pictures made for another scale would be stretched and look blurred.
    if (scale != m_pictureScale) {
        m_pictures.clear();
        m_pictureScale = scale;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(theme::border);
    for (int r = 0; r < m_rows.size() && r < m_bars.size(); ++r)
        p.drawRect(
            QRectF(m_bars[r], m_rowTops[r] + (Tooth::height - kBarHeight) / 2.0, 1, kBarHeight));
    p.setBrush(theme::line);
    p.drawRect(QRectF(kMargin, m_dividerY, kDividerWidth, 1));
    for (auto it = m_origin.cbegin(); it != m_origin.cend(); ++it) {
        const int number = it.key();
        const auto cell = m_cells.constFind(number);
        const Cell& c = cell == m_cells.cend() ? m_empty : *cell;
        auto picture = m_pictures.find(number);
        if (picture == m_pictures.end()) {
            const bool selected = m_selected.contains(number);
            QImage image(QSize(Tooth::width, Tooth::height) * scale,
                         QImage::Format_ARGB32_Premultiplied);
            // Lets the tooth paint in logical pixels on the larger image, and makes drawImage
            // place it at its logical size.
            image.setDevicePixelRatio(scale);
            // A new QImage holds undefined pixels, and the corners outside the rounded frame are
            // not painted over.
            image.fill(Qt::transparent);
            QPainter tp(&image);
            Tooth(number, c.items, c.state, selected, selected ? m_faces.value(number) : QString())
                .paint(tp);
            // The painter must let go of the image before it is copied into the cache.
            tp.end();
            picture = m_pictures.insert(number, image);
        }
        p.drawImage(it.value(), *picture);
    }
}

void Flat::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.translate(_offset());
    p.scale(_scale(), _scale());
    // Both factors count: a chart shrunk to 0.5 on a display with ratio 2 gets pictures at scale
    // 1.
    paintChart(p, _scale() * devicePixelRatioF());
}

// Returns 0 for the gaps, the bars and the margins; callers take it as no tooth.
int Flat::_toothAt(QPointF logical) const {
    for (auto it = m_origin.cbegin(); it != m_origin.cend(); ++it)
        if (QRectF(it.value(), QSizeF(Tooth::width, Tooth::height)).contains(logical))
            return it.key();
    return 0;
}

// A face gives its number and name, such as "16 · " and the name; elsewhere on the tooth the full
// list of its items is given.
QString Flat::tipAt(QPointF pos) const {
    const QPointF logical = _logical(pos);
    const int number = _toothAt(logical);
    if (!number) return {};
    if (const auto face = Tooth::faceAt(number, logical - m_origin.value(number)))
        return QString::number(number) + QStringLiteral(" · ") + faceName(*face);
    const auto cell = m_cells.constFind(number);
    const Cell& c = cell == m_cells.cend() ? m_empty : *cell;
    return Tooth(number, c.items, c.state, false, {}).tip();
}

void Flat::mouseMoveEvent(QMouseEvent* event) {
    const QPointF logical = _logical(event->position());
    const int number = _toothAt(logical);
    QString key;
    int delay = kToothTip;
    if (number) {
        const auto face = Tooth::faceAt(number, logical - m_origin.value(number));
        // Names the part under the pointer: "16O" for a face, "16" for the rest of the tooth,
        // empty between teeth.
        key = QString::number(number) + (face ? QString(*face) : QString());
        if (face) delay = kFaceTip;
    }
    // Stored before the early return, so the text opens where the pointer is by then, not where it
    // entered the part.
    m_hoverPos = event->position();
    // Moving within one part doesn't restart the timer; otherwise the text would come only after
    // the hand is quite still.
    if (key == m_hoverKey) return;
    m_hoverKey = key;
    QToolTip::hideText();
    m_hover.stop();
    if (!key.isEmpty()) m_hover.start(delay);
}

void Flat::leaveEvent(QEvent*) {
    m_hover.stop();
    // Forgets the part, so that coming back to the same one starts the timer again.
    m_hoverKey.clear();
}

// Looks the text up when the timer fires, so it reflects the items as they are by then.
void Flat::_showTip() {
    const QString tip = tipAt(m_hoverPos);
    if (!tip.isEmpty()) QToolTip::showText(mapToGlobal(m_hoverPos.toPoint()), tip, this);
}

// Each click emits one signal, for a face or for the tooth, never both. The selection isn't
// changed here; it comes in through setSelection.
void Flat::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_editable || event->button() != Qt::LeftButton) return;
    const QPointF logical = _logical(event->position());
    const int number = _toothAt(logical);
    if (!number) return;
    if (const auto face = Tooth::faceAt(number, logical - m_origin.value(number)))
        Q_EMIT facePicked(number, *face);
    else
        Q_EMIT toggled(number);
}
