// EntryList: the painted rows of panels and pickers (a patient file's visits, invoices and reports,
// the patient picker). Each row has a glyph (or a round badge with a short text) at the start, a
// title with an optional line under it, and at the end an optional amount with its own line and a
// chevron. One widget paints every row and answers the pointer and the keys itself, so a file with
// hundreds of invoices costs one widget, not a forest of labels.
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kit {

struct Entry {
    QString icon; // glyph at the start, in `iconColor`
    QColor iconColor;
    QString badge;   // a short text in a grey disc instead of the glyph
    QPixmap picture; // a small picture (a thumbnail) instead of the glyph and the badge
    QString title;
    bool strong = false; // the title in bold
    QString tag;         // a short grey pill after the title (a kind, a state)
    QString sub;         // second line, in faint grey unless `subColor` is set
    QColor subColor;
    QString amount;
    QColor amountColor;
    QString amountSub; // second line at the end, in `amountSubColor`
    QColor amountSubColor;
    bool chevron = false;
    QString action; // a glyph at the end naming what activating the row does ("print")
    QString button; // an outlined button at the end naming what activating the row does
    bool tappable = false;
};

class EntryList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntryList)

public:
    explicit EntryList(QList<Entry> entries, QWidget* parent = nullptr);

    [[nodiscard]] const QList<Entry>& entries() const { return m_entries; }
    [[nodiscard]] int count() const { return int(m_entries.size()); }
    // The row's band in this widget's coordinates.
    [[nodiscard]] QRect rowRect(int index) const;
    [[nodiscard]] int rowAt(const QPoint& at) const;
    [[nodiscard]] int hoveredRow() const { return m_hover; }
    [[nodiscard]] int currentRow() const { return m_current; }
    void setCurrentRow(int index);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A tappable row was clicked, or chosen with Enter.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _setHover(int index);
    [[nodiscard]] int _step(int from, int direction) const;

    QList<Entry> m_entries;
    QList<int> m_tops; // each row's top, and the total height last
    int m_hover = -1;
    int m_current = -1;
};

} // namespace kit
