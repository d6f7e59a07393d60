// Searchable printed text: shaped outlines and an invisible logical layer.
#include "desk/print/print_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace printtext {

namespace {

bool rightToLeft(QChar c) {
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirNSM;
}

bool blank(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// The outline of one glyph, kept for the life of the process: loading an outline runs the
// font's own instructions, and a document draws the same few dozen glyphs over and over.
QPainterPath outline(const QRawFont& font, quint32 glyph) {
    static QMutex guard;
    static QHash<QString, QPainterPath> outlines;
    const QString key = font.familyName() + QLatin1Char('/') + font.styleName() + QLatin1Char('/') +
                        QString::number(int(font.weight())) + QLatin1Char('/') +
                        QString::number(font.pixelSize(), 'f', 3) + QLatin1Char('/') +
                        QString::number(glyph);
    const QMutexLocker lock(&guard);
    auto found = outlines.constFind(key);
    if (found == outlines.constEnd()) {
        if (outlines.size() > 20000) outlines.clear();
        found = outlines.insert(key, font.pathForGlyph(glyph));
    }
    return *found;
}

// The outlines of the line's shaped glyphs, filled with the pen's colour.
void drawGlyphs(QPainter& p, const QTextLine& line, const QPointF& at) {
    QPainterPath path;
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            path.addPath(outline(font, glyphs.at(i)).translated(positions.at(i) + at));
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(p.pen().color());
    p.drawPath(path);
    p.restore();
}

// One piece of the invisible layer: characters [from, to) over [left, right] on the line.
struct Piece {
    int from;
    int to;
    qreal left;
    qreal right;
};

// The line's characters in logical order: each Arabic letter alone over its glyph, and each
// run of anything else (digits, Latin, signs) in one piece over the run.
QList<Piece> piecesOf(const QTextLine& line, const QString& text) {
    QList<Piece> pieces;
    const int end = line.textStart() + line.textLength();
    for (int i = line.textStart(); i < end;) {
        int j = i + 1;
        if (!rightToLeft(text.at(i)))
            while (j < end && !rightToLeft(text.at(j)))
                ++j;
        int from = i;
        int to = j;
        i = j;
        while (from < to && blank(text.at(from)))
            ++from;
        while (to > from && blank(text.at(to - 1)))
            --to;
        if (from == to) continue;
        Piece piece{from, to, 1e9, -1e9};
        if (to - from == 1) {
            int lead = from;
            int trail = from;
            const qreal a = line.cursorToX(&lead, QTextLine::Leading);
            const qreal b = line.cursorToX(&trail, QTextLine::Trailing);
            piece.left = qMin(a, b);
            piece.right = qMax(a, b);
        } else {
            // A run sits in one piece on the line: its extent is that of its boundaries.
            for (int k = from; k <= to; ++k) {
                const qreal x = line.cursorToX(k);
                piece.left = qMin(piece.left, x);
                piece.right = qMax(piece.right, x);
            }
        }
        pieces << piece;
    }
    // Letters that share one glyph (a ligature such as lam-alef) report overlapping boxes:
    // the glyph's width is shared among them, the first letter at the right.
    for (qsizetype i = 0; i < pieces.size();) {
        qsizetype j = i + 1;
        qreal left = pieces.at(i).left;
        qreal right = pieces.at(i).right;
        while (j < pieces.size() && pieces.at(j).to - pieces.at(j).from == 1 &&
               pieces.at(j - 1).to - pieces.at(j - 1).from == 1 &&
               rightToLeft(text.at(pieces.at(j).from)) &&
               pieces.at(j).to == pieces.at(j).from + 1 &&
               pieces.at(j - 1).to == pieces.at(j).from && pieces.at(j).right > left + 0.01 &&
               pieces.at(j).left < right - 0.01) {
            left = qMin(left, pieces.at(j).left);
            right = qMax(right, pieces.at(j).right);
            ++j;
        }
        const qsizetype count = j - i;
        if (count > 1) {
            const qreal share = (right - left) / qreal(count);
            for (qsizetype k = 0; k < count; ++k) {
                pieces[i + k].right = right - k * share;
                pieces[i + k].left = right - (k + 1) * share;
            }
        }
        i = j;
    }
    return pieces;
}

// The invisible layer of one line. Every piece is drawn alone, so its glyphs are the
// font's plain ones, which the PDF maps back to their characters; a piece is stretched to
// the width its shaped glyphs take. The stretch is a scale of the painter rather than of
// the font: a font stretched to each piece's width is a new font each time, which the PDF
// embeds again, making a page of text several times slower to write and larger.
void drawLayer(QPainter& p, const QTextLine& line, const QString& text, const QFont& font,
               const QPointF& at) {
    const QFontMetricsF fm(font, p.device());
    const qreal baseline = at.y() + line.y() + line.ascent();
    p.save();
    QColor none = p.pen().color();
    none.setAlpha(0);
    p.setPen(none);
    p.setFont(font);
    const QTransform base = p.transform();
    for (const Piece& piece : piecesOf(line, text)) {
        const QString part = text.mid(piece.from, piece.to - piece.from);
        const qreal natural = fm.horizontalAdvance(part);
        qreal scale = 1;
        if (natural > 0 && piece.right > piece.left)
            scale = qBound(0.01, (piece.right - piece.left) / natural, 40.0);
        QTransform placed = base;
        placed.translate(at.x() + piece.left, baseline);
        placed.scale(scale, 1);
        p.setTransform(placed);
        p.drawText(QPointF(0, 0), part);
    }
    p.restore();
}

} // namespace

void draw(QPainter& p, const QRectF& rect, int flags, const QString& given, const QFont& font) {
    // Laid out as QPainter::drawText lays out a wrapped, top-aligned text in a rectangle,
    // where a line break starts a new line (a text layout breaks only at the line
    // separator).
    QString text = given;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF fm(font, p.device());
    QTextLayout layout(text, font, p.device());
    QTextOption option;
    option.setTextDirection(p.layoutDirection());
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); // placed per line below
    option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    const qreal leading = fm.leading();
    qreal height = -leading;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();

    Qt::Alignment align = Qt::Alignment(flags & Qt::AlignHorizontal_Mask);
    if (!(align & Qt::AlignAbsolute) && p.layoutDirection() == Qt::RightToLeft) {
        if (align & Qt::AlignLeft)
            align = (align & ~Qt::AlignLeft) | Qt::AlignRight;
        else if (align & Qt::AlignRight)
            align = (align & ~Qt::AlignRight) | Qt::AlignLeft;
    }
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal advance = line.horizontalAdvance();
        qreal dx = 0;
        if (align & Qt::AlignRight) {
            dx = rect.width() - advance;
            // A right-to-left line keeps the blanks it ends with at its visual left.
            if (p.layoutDirection() == Qt::RightToLeft) {
                int blanks = line.textStart() + line.textLength();
                while (blanks > line.textStart() && text.at(blanks - 1).isSpace())
                    --blanks;
                const int end = line.textStart() + line.textLength();
                if (blanks < end) dx -= fm.horizontalAdvance(text.mid(blanks, end - blanks));
            }
        } else if (align & Qt::AlignHCenter)
            dx = (rect.width() - advance) / 2;
        const QPointF at(rect.x() + dx, rect.y());
        drawGlyphs(p, line, at);
        drawLayer(p, line, text, font, at);
    }
}

} // namespace printtext
