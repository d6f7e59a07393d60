// The layout of a printed document: one walk over the document that either measures it (no
// painter) or draws it, so the roll's length, the page count and the drawing always agree.
//
// On the roll the page is as long as its content. On sheets (A4, A5) content that does not
// fit flows to further pages: each page repeats the header (clinic, date, title and the
// information block), rows are never split across pages, and a document of more than one
// page numbers its pages at the foot ("صفحة 1 من 2").
#pragma once

#include "desk/core/print/print_doc.h"

#include <QFont>
#include <QPaintDevice>
#include <functional>

class QPainter;

struct PrintHead {
    QString name;
    QString place; // city and address
    QString phone;
    QString footer;
};

class PrintLayout final {
public:
    // `pageHeight` 0: one page as long as the content (the roll).
    PrintLayout(const PrintDoc& doc, const PrintHead& head, qreal width, qreal margin, qreal base,
                QPaintDevice* device, qreal pageHeight = 0);
    // Walks the document from the top of the first page; draws when `painter` is given,
    // calling `newPage` before each page after the first. Answers the height used on the
    // last page, bottom margin included.
    qreal run(QPainter* painter, const std::function<void()>& newPage = {});
    // Pages the last walk used.
    [[nodiscard]] int pages() const { return m_pages; }
    // The page count printed at the foot ("صفحة n من total"); a walk that draws takes it
    // from a measuring walk before it.
    void setTotalPages(int total) { m_total = total; }

    // The text at the foot of page `page` of `total`.
    [[nodiscard]] static QString pageLabel(int page, int total);

private:
    using Block = std::function<qreal(QPainter*, qreal)>;

    [[nodiscard]] QFont _font(qreal size, bool bold) const;
    // Draws (or measures) wrapped text in [x, x+w) at y; answers its height.
    qreal _text(QPainter* p, const QString& text, qreal x, qreal y, qreal w, qreal size, bool bold,
                Qt::Alignment align);
    void _rule(QPainter* p, qreal y);
    // The header of every page; answers the y under it.
    qreal _header(QPainter* p, qreal y);
    // Places a block at the current y, first moving to a new page when it would cross the
    // foot of a sheet (unless it already stands at the top of one).
    void _place(QPainter* p, const Block& block);
    void _pageFoot(QPainter* p);
    [[nodiscard]] qreal _footHeight() const;

    const PrintDoc& m_doc;
    const PrintHead& m_head;
    qreal m_width;
    qreal m_margin;
    qreal m_base;
    QPaintDevice* m_device;
    qreal m_pageHeight;
    std::function<void()> m_newPage;
    qreal m_y = 0;
    qreal m_top = 0; // y where the current page's content starts
    int m_pages = 1;
    int m_total = 1;
};
