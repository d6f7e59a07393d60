// FlowLayout placement.
#include "desk/ui/kit/flow_layout.h"

#include <QWidget>

// Wraps items into rows with one routine, _place, which either only measures or also sets
// geometry. heightForWidth and setGeometry share that walk, so the promised height matches the
// placement. The layout owns its items until takeAt hands one back; the destructor deletes the
// rest.
FlowLayout::FlowLayout(QWidget* parent, int gap) : QLayout(parent), m_gap(gap) {
    setContentsMargins(QMargins());
}

FlowLayout::~FlowLayout() {
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items << item;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return _place(QRect(0, 0, width, 0), false);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

int FlowLayout::_place(const QRect& rect, bool apply) const {
    const bool rtl = parentWidget() && parentWidget()->isRightToLeft();
    int x = 0, y = 0, rowHeight = 0;
    QList<QPair<QLayoutItem*, QRect>> row;
    // A row is held back until its height is known. Mirroring flips each box within the rect: for
    // 0 to 299, a box at 0 to 139 moves to 160 to 299.
    const auto flush = [&] {
        for (auto& [item, box] : row) {
            box.setHeight(rowHeight);
            if (apply)
                item->setGeometry(rtl ? QRect(rect.right() - box.right() + rect.left(), box.top(),
                                              box.width(), box.height())
                                      : box);
        }
        row.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const int w = qMin(item->sizeHint().width(), rect.width());
        const int h =
            item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        // Width 300 and gap 10 fit two items of 140 (ending at 290); a third wraps. The first item
        // never wraps.
        if (x > 0 && x + w > rect.width()) {
            flush();
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        row << qMakePair(item, QRect(rect.left() + x, rect.top() + y, w, h));
        rowHeight = qMax(rowHeight, h);
        x += w + m_gap;
    }
    flush();
    return y + rowHeight;
}
