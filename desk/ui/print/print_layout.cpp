// Page layout of printed documents. Rows run right to left: a row's first cell stands at
// the right edge and the next cells follow to its left.
#include "desk/ui/print/print_layout.h"

#include "desk/ui/print/print_text.h"
#include "desk/ui/theme/fonts.h"
#include "desk/ui/theme/palette.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
// Lays a document out as one column, top to bottom. run() carries the position y down the page and
// adds what each _text call returns, while _rule draws without moving y. Both accept a null
// painter: _text then only measures and _rule returns at once, so y takes the same steps with or
// without drawing. Font sizes are offsets from the base size.
constexpr qreal kRule = 0.6;

// Keeps digits and Latin runs (phone numbers, dates) in their own order on the
// right-to-left page.
QString ltr(const QString& text) {
    // U+2066 and U+2069 open and close a left-to-right isolate. Empty text stays empty, because
    // _text gives zero height only to a string with no characters at all.
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}
} // namespace

// The document and head are kept as references and the device as a plain pointer, so they must
// outlive the layout.
PrintLayout::PrintLayout(const PrintDoc& doc, const PrintHead& head, qreal width, qreal margin,
                         qreal base, QPaintDevice* device)
    : m_doc(doc), m_head(head), m_width(width), m_margin(margin), m_base(base), m_device(device) {}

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
    // AlignAbsolute keeps left and right physical; without it Qt swaps them in a right-to-left
    // layout.
    const int flags = int(align | Qt::AlignTop | Qt::TextWordWrap | Qt::AlignAbsolute);
    // The huge height leaves wrapped lines room to grow downwards, so the width alone shapes the
    // text.
    const QRectF box(x, y, w, 1e6);
    const QRectF used = fm.boundingRect(box, flags, text);
    const qreal height = qMax(used.height(), fm.height());
    if (p) {
        p->setFont(font);
        printtext::draw(*p, QRectF(x, y, w, height + 1), flags, text, font);
    }
    return height;
}

// Callers add the rule's thickness and gap to y themselves; saving and restoring keeps this pen
// away from the text.
void PrintLayout::_rule(QPainter* p, qreal y) {
    if (!p) return;
    p->save();
    p->setPen(QPen(theme::printInk, kRule));
    p->drawLine(QPointF(m_margin, y), QPointF(m_width - m_margin, y));
    p->restore();
}

qreal PrintLayout::run(QPainter* p) {
    const qreal s = m_base;
    const qreal x = m_margin;
    const qreal w = m_width - 2 * m_margin;
    qreal y = m_margin;
    if (p) {
        p->setLayoutDirection(Qt::RightToLeft);
        p->setPen(theme::printInk);
    }

    // Header.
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
    y += kRule + 2;

    // Priced lines: the amount in a fixed cell at the right, name and detail at the left.
    const qreal cell = m_width < 300 ? 58 : 90;
    for (const PrintLine& line : m_doc.lines) {
        y += 2;
        // On a page 200 wide with margin 10, w is 180 and the cell 58: the amount's cell starts at
        // 10 + 180 - 58 = 132, and the name gets 180 - 58 - 4 = 118, ending at 128, 4 short of the
        // cell.
        const qreal amountH = _text(p, line.amount, x + w - cell, y, cell, s, true, Qt::AlignRight);
        qreal textH = _text(p, line.name, x, y, w - cell - 4, s, false, Qt::AlignLeft);
        if (!line.detail.isEmpty())
            textH +=
                _text(p, line.detail, x, y + textH, w - cell - 4, s - 1.5, false, Qt::AlignLeft);
        y += qMax(amountH, textH) + 2;
    }

    for (const auto& [heading, texts] : m_doc.sections) {
        y += 4;
        y += _text(p, heading, x, y, w, s + 1, true, Qt::AlignRight);
        for (const QString& t : texts)
            y += _text(p, t, x, y, w, s - 0.5, false, Qt::AlignRight);
    }

    if (!m_doc.totals.isEmpty()) {
        y += 2;
        _rule(p, y);
        y += kRule + 3;
        for (int i = 0; i < m_doc.totals.size(); ++i) {
            const bool last = i == m_doc.totals.size() - 1;
            const auto& [label, amount] = m_doc.totals.at(i);
            // With a base of 9 the last amount is bold at 12, while its label is bold at 9 and
            // starts 2 lower.
            const qreal amountH = _text(p, amount, x, y, w, last ? s + 3 : s, last, Qt::AlignRight);
            const qreal labelH = _text(p, label, x, y + (last ? 2 : 0), w, s, last, Qt::AlignLeft);
            y += qMax(amountH, labelH) + 2;
        }
    }

    if (!m_doc.note.isEmpty()) {
        y += 6;
        y += _text(p, m_doc.note, x, y, w, s - 1, false, Qt::AlignRight);
    }

    y += 8;
    y += _text(p, m_head.footer, x, y, w, s - 1, false, Qt::AlignHCenter);
    y += _text(p, QStringLiteral("Quorvel"), x, y, w, s - 2, false, Qt::AlignHCenter);
    return y + m_margin;
}
