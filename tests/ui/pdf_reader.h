// Reads a built PDF back: page count and size in points (QPdfDocument), its words with
// their boxes (poppler's pdftotext -bbox, which keeps left-to-right words whole but gives
// each letter of a right-to-left word alone), and its plain text as pdftotext reads it
// (right-to-left words whole, in logical order).
#pragma once

#include <QBuffer>
#include <QList>
#include <QPdfDocument>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <memory>

namespace ui {

class PdfReader {
public:
    struct Word {
        QString text;
        QRectF box;
    };

    explicit PdfReader(const QByteArray& pdf) : m_buffer(std::make_unique<QBuffer>()) {
        m_buffer->setData(pdf);
        m_buffer->open(QIODevice::ReadOnly);
        m_doc.load(m_buffer.get());
        QTemporaryFile file;
        if (!file.open()) return;
        file.write(pdf);
        file.flush();
        QProcess tool;
        tool.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-bbox"), file.fileName(), QStringLiteral("-")});
        if (!tool.waitForFinished(20000)) return;
        QProcess plain;
        plain.start(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
        if (plain.waitForFinished(20000)) {
            // Without the direction marks pdftotext puts around runs.
            for (const QChar c : QString::fromUtf8(plain.readAllStandardOutput()))
                if (c.category() != QChar::Other_Format) m_plain += c;
        }
        static const QRegularExpression word(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        const QString html = QString::fromUtf8(tool.readAllStandardOutput());
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            m_words << Word{QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(), box};
        }
    }
    [[nodiscard]] bool ok() const { return m_doc.status() == QPdfDocument::Status::Ready; }
    [[nodiscard]] int pages() const { return m_doc.pageCount(); }
    [[nodiscard]] QSizeF size() const { return m_doc.pagePointSize(0); }
    // The page's words in reading order of the extractor, joined by spaces.
    [[nodiscard]] QString text() const {
        QStringList all;
        for (const Word& w : m_words)
            all << w.text;
        return all.join(u' ');
    }
    // The plain text's words (split at blanks).
    [[nodiscard]] QStringList plainWords() const {
        return m_plain.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    [[nodiscard]] QString plain() const { return m_plain; }
    // The box of the first word equal to `needle`; empty when absent.
    [[nodiscard]] QRectF find(const QString& needle) const {
        for (const Word& w : m_words)
            if (w.text == needle) return w.box;
        return {};
    }

private:
    std::unique_ptr<QBuffer> m_buffer;
    QPdfDocument m_doc;
    QList<Word> m_words;
    QString m_plain;
};

} // namespace ui
