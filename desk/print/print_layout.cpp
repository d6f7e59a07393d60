// Page layout of printed documents, over as many sheets as the content needs. Rows run right to
// left: a row's first cell stands at the right edge and the next cells follow to its left.
#include "desk/print/print_layout.h"

#include "desk/print/fonts.h"
#include "desk/print/print_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// Lays a document out as a column of blocks, with one code path for measuring and drawing: a null
// painter only adds up heights, a real one also paints. run() writes the header and hands each
// line, section and closing part to _place(), which measures the block, turns the page if needed,
// draws it and advances m_y. The position lives in m_y, m_top and m_pages, which each run() sets
// afresh. Printed page numbers need a measuring run first, whose pages() goes to setTotalPages()
// before the drawing run.
constexpr qreal kRule = 0.6;
// Printed documents are black on paper.
const QColor kInk(0x00, 0x00, 0x00);

// Keeps digits and Latin runs (phone numbers, dates) in their own order on the
// right-to-left page.
QString ltr(const QString& text) {
    // The directional isolates U+2066 and U+2069 enclose the text; an empty string stays empty so
    // that _text() gives it no height.
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}
} // namespace

// The document and head are kept by reference, so both must outlive the layout; a temporary passed
// here would be gone before run().
PrintLayout::PrintLayout(const PrintDoc& doc, const PrintHead& head, qreal width, qreal margin,
                         qreal base, QPaintDevice* device, qreal pageHeight)
    : m_doc(doc), m_head(head), m_width(width), m_margin(margin), m_base(base), m_device(device),
      m_pageHeight(pageHeight) {}

QFont PrintLayout::_font(qreal size, bool bold) const {
    QFont f(fonts::text);
    f.setFamilies({fonts::text});
    f.setPointSizeF(size);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleStrategy(QFont::PreferOutline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal PrintLayout::_text(QPainter* p, const QString& text, qreal x, qreal y, qreal w, qreal size,
                         bool bold, Qt::Alignment align) {
    if (text.isEmpty()) return 0;
    const QFont font = _font(size, bold);
    const QFontMetricsF fm(font, m_device);
    // AlignAbsolute keeps left and right literal; without it printtext::draw() would swap them
    // under the right-to-left direction that run() sets.
    const int flags = int(align | Qt::AlignTop | Qt::TextWordWrap | Qt::AlignAbsolute);
    // The great height leaves only the width w to limit the text, so the measured height covers
    // its wrapped lines.
    const QRectF box(x, y, w, 1e6);
    const QRectF used = fm.boundingRect(box, flags, text);
    const qreal height = qMax(used.height(), fm.height());
    if (p) {
        p->setFont(font);
        printtext::draw(*p, QRectF(x, y, w, height + 1), flags, text, font);
    }
    return height;
}

void PrintLayout::_rule(QPainter* p, qreal y) {
    if (!p) return;
    p->save();
    p->setPen(QPen(kInk, kRule));
    p->drawLine(QPointF(m_margin, y), QPointF(m_width - m_margin, y));
    p->restore();
}

QString PrintLayout::pageLabel(int page, int total) {
    return QStringLiteral("صفحة %1 من %2").arg(page).arg(total);
}

qreal PrintLayout::_footHeight() const {
    // Reserved on sheets even when no page number gets printed, so page breaks do not depend on
    // m_total and the measuring and drawing walks break alike. The 6 is the gap above the label.
    return m_pageHeight > 0 ? QFontMetricsF(_font(m_base - 2, false), m_device).height() + 6 : 0;
}

void PrintLayout::_pageFoot(QPainter* p) {
    if (!p || m_pageHeight <= 0 || m_total < 2) return;
    const qreal h = _footHeight();
    _text(p, pageLabel(m_pages, m_total), m_margin, m_pageHeight - m_margin - h + 6,
          m_width - 2 * m_margin, m_base - 2, false, Qt::AlignHCenter);
}

void PrintLayout::_place(QPainter* p, const Block& block) {
    const qreal height = block(nullptr, m_y);
    const qreal bottom = m_pageHeight - m_margin - _footHeight();
    // With a page height of 595, a margin of 30 and a foot of 15, bottom is 550: a block of 40 at
    // m_y 520 would end at 560, so it moves on. The m_top test leaves a block taller than a page
    // where it stands, since a fresh page would offer no more room.
    if (m_pageHeight > 0 && m_y + height > bottom && m_y > m_top + 0.5) {
        _pageFoot(p);
        ++m_pages;
        // A measuring walk counts the page but has no output in which to open one.
        if (p && m_newPage) m_newPage();
        m_y = _header(p, m_margin);
        m_top = m_y;
    }
    if (p) block(p, m_y);
    m_y += height;
}

qreal PrintLayout::_header(QPainter* p, qreal y) {
    const qreal s = m_base;
    const qreal x = m_margin;
    const qreal w = m_width - 2 * m_margin;
    y += _text(p, m_head.name, x, y, w, s + 5, true, Qt::AlignHCenter);
    y += _text(p, m_head.place, x, y, w, s - 1, false, Qt::AlignHCenter);
    y += _text(p, ltr(m_head.phone), x, y, w, s - 1, false, Qt::AlignHCenter);
    y += 6;
    _rule(p, y);
    y += kRule + 4;

    // Date at the right, title and number at the left.
    const QString date = (m_doc.date ? *m_doc.date : QDateTime::currentDateTime())
                             .toString(QStringLiteral("yyyy/MM/dd  HH:mm"));
    const QString title =
        m_doc.number.isEmpty() ? m_doc.title : m_doc.title + QStringLiteral("  ") + m_doc.number;
    const qreal dateH = _text(p, ltr(date), x, y, w, s - 1, false, Qt::AlignRight);
    const qreal titleH = _text(p, title, x, y, w, s, true, Qt::AlignLeft);
    y += qMax(dateH, titleH) + 3;

    if (!m_doc.info.isEmpty()) y += _text(p, m_doc.info, x, y, w, s, false, Qt::AlignRight) + 3;
    _rule(p, y);
    return y + kRule + 2;
}

qreal PrintLayout::run(QPainter* p, const std::function<void()>& newPage) {
    const qreal s = m_base;
    const qreal x = m_margin;
    const qreal w = m_width - 2 * m_margin;
    m_newPage = newPage;
    m_pages = 1;
    if (p) {
        p->setLayoutDirection(Qt::RightToLeft);
        p->setPen(kInk);
    }
    m_y = _header(p, m_margin);
    m_top = m_y;

    // Priced lines: the amount in a fixed cell at the right, name and detail at the left.
    const qreal cell = m_width < 300 ? 58 : 90;
    for (const PrintLine& line : m_doc.lines) {
        // With width 400 and margin 20, w is 360 and cell is 90: the amount spans x 290 to 380,
        // and the name wraps within 266 from x 20, leaving a gap of 4.
        _place(p, [&](QPainter* q, qreal y) {
            y += 2;
            const qreal amountH =
                _text(q, line.amount, x + w - cell, y, cell, s, true, Qt::AlignRight);
            qreal textH = _text(q, line.name, x, y, w - cell - 4, s, false, Qt::AlignLeft);
            if (!line.detail.isEmpty())
                textH += _text(q, line.detail, x, y + textH, w - cell - 4, s - 1.5, false,
                               Qt::AlignLeft);
            return qMax(amountH, textH) + 4;
        });
    }

    // Sections: kept whole on one page when they fit one; a longer one keeps its heading with
    // its first paragraph.
    for (const auto& section : m_doc.sections) {
        const QString& heading = section.first;
        const QStringList& texts = section.second;
        const auto part = [&](int from, int to, bool withHeading) {
            return [&, from, to, withHeading](QPainter* q, qreal y) {
                const qreal top = y;
                if (withHeading) {
                    y += 4;
                    y += _text(q, heading, x, y, w, s + 1, true, Qt::AlignRight);
                }
                for (int i = from; i < to; ++i)
                    y += _text(q, texts.at(i), x, y, w, s - 0.5, false, Qt::AlignRight);
                return y - top;
            };
        };
        const int count = int(texts.size());
        const qreal whole = part(0, count, true)(nullptr, 0);
        // Measured from m_top, this is the content height of a whole page, not what is left of the
        // current one; a section that fits it may still move to the next page in one piece.
        const qreal room = m_pageHeight - m_margin - _footHeight() - m_top;
        if (m_pageHeight <= 0 || whole <= room) {
            _place(p, part(0, count, true));
        } else {
            // qMin covers a section without paragraphs, which would otherwise read texts.at(0)
            // from an empty list.
            _place(p, part(0, qMin(1, count), true));
            for (int i = 1; i < count; ++i)
                _place(p, part(i, i + 1, false));
        }
    }

    if (!m_doc.totals.isEmpty()) {
        // The rule and the totals form one block, so a page break cannot separate them.
        _place(p, [&](QPainter* q, qreal y) {
            const qreal top = y;
            y += 2;
            _rule(q, y);
            y += kRule + 3;
            for (int i = 0; i < m_doc.totals.size(); ++i) {
                const bool last = i == m_doc.totals.size() - 1;
                const auto& [label, amount] = m_doc.totals.at(i);
                const qreal amountH =
                    _text(q, amount, x, y, w, last ? s + 3 : s, last, Qt::AlignRight);
                const qreal labelH =
                    _text(q, label, x, y + (last ? 2 : 0), w, s, last, Qt::AlignLeft);
                y += qMax(amountH, labelH) + 2;
            }
            return y - top;
        });
    }

    if (!m_doc.note.isEmpty()) {
        _place(p, [&](QPainter* q, qreal y) {
            return 6 + _text(q, m_doc.note, x, y + 6, w, s - 1, false, Qt::AlignRight);
        });
    }

    _place(p, [&](QPainter* q, qreal y) {
        const qreal top = y;
        y += 8;
        y += _text(q, m_head.footer, x, y, w, s - 1, false, Qt::AlignHCenter);
        y += _text(q, QStringLiteral("Quorvel"), x, y, w, s - 2, false, Qt::AlignHCenter);
        return y - top;
    });
    // _place() writes a foot only on leaving a page, so the last page gets its foot here.
    _pageFoot(p);
    // Drops the callback, whose captures may not outlive the caller.
    m_newPage = nullptr;
    return m_y + m_margin;
}
