// The layout of a printed page: one walk over the document that either measures it (no
// painter) or draws it, so the roll's length and the drawing always agree.
#pragma once

#include "desk/core/print/print_doc.h"

#include <QFont>
#include <QPaintDevice>

class QPainter;

struct PrintHead {
    QString name;
    QString place; // city and address
    QString phone;
    QString footer;
};

class PrintLayout final {
public:
    PrintLayout(const PrintDoc& doc, const PrintHead& head, qreal width, qreal margin, qreal base,
                QPaintDevice* device);
    // Walks the page from the top; draws when `painter` is given. Answers the height used,
    // bottom margin included.
    qreal run(QPainter* painter);

private:
    [[nodiscard]] QFont _font(qreal size, bool bold) const;
    // Draws (or measures) wrapped text in [x, x+w) at y; answers its height.
    qreal _text(QPainter* p, const QString& text, qreal x, qreal y, qreal w, qreal size, bool bold,
                Qt::Alignment align);
    void _rule(QPainter* p, qreal y);

    const PrintDoc& m_doc;
    const PrintHead& m_head;
    qreal m_width;
    qreal m_margin;
    qreal m_base;
    QPaintDevice* m_device;
};
