// The flat dental chart: every tooth of the current view as a painted cell (Tooth) in the
// anatomical layout, the patient's right on the left of the drawing, whatever the window's
// direction. One painted widget: it picks teeth and faces by mouse, shows the hover texts
// and scales down to fit its width.
#pragma once

#include "clinic/core/dental/dental_model.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QTimer>
#include <QWidget>

class QPainter;

// One tooth cell: its frame, number, cross of five faces, missing mark and condition dot.
// Geometry is in the cell's own pixels; the chart's teeth are 46 pixels wide on purpose.
class Tooth final {
public:
    static constexpr int width = 46;
    static constexpr int height = 76;
    static constexpr int grid = 36;

    Tooth(int number, const Rows& items, const dental::ToothState& state, bool selected,
          QString chosenFaces);

    void paint(QPainter& p) const;
    // The hover text: "السن N" and one line per item.
    [[nodiscard]] QString tip() const;

    // Where a point of the cell falls: the face letter under it, else none.
    [[nodiscard]] static std::optional<QChar> faceAt(int number, QPointF local);
    [[nodiscard]] static QRectF faceRect(int number, QChar face);
    [[nodiscard]] static QRectF numberRect();

private:
    int m_number;
    const Rows& m_items;
    const dental::ToothState& m_state;
    bool m_selected;
    QString m_chosen;
};

class Flat final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Flat)

public:
    explicit Flat(QWidget* parent = nullptr);

    void setView(const QString& view);
    void setItems(const Rows& items);
    // The selected teeth and, per selected tooth, the faces chosen for it.
    void setSelection(const QList<int>& selected, const QMap<int, QString>& faces);
    // Picking teeth and faces; off for a member who may not edit.
    void setEditable(bool editable);

    [[nodiscard]] const QString& view() const { return m_view; }
    [[nodiscard]] QList<int> teeth() const;
    // Where tooth `number` (and its face `face`) is drawn, in widget pixels; empty when the
    // view does not show it.
    [[nodiscard]] QRectF toothRect(int number) const;
    [[nodiscard]] QRectF faceRect(int number, QChar face) const;
    // The hover text the widget shows for a point, "" for none.
    [[nodiscard]] QString tipAt(QPointF pos) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // Paints the chart at its natural size on `p` (the widget's paint and the bench), each
    // tooth from its picture drawn at `scale` device pixels per chart pixel; a tooth is
    // drawn again only when its items, selection or chosen faces change.
    void paintChart(QPainter& p, qreal scale = 1) const;
    // Forgets every tooth's picture (the bench's first paint).
    void dropPictures() const { m_pictures.clear(); }
    [[nodiscard]] static int naturalWidth();
    [[nodiscard]] int naturalHeight() const;

Q_SIGNALS:
    void toggled(int tooth);
    void facePicked(int tooth, QChar face);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Cell {
        Rows items;
        dental::ToothState state;
    };
    void _layout();
    [[nodiscard]] qreal _scale() const;
    [[nodiscard]] QPointF _offset() const;
    [[nodiscard]] QPointF _logical(QPointF pos) const;
    // The tooth under a logical point, or 0.
    [[nodiscard]] int _toothAt(QPointF logical) const;
    void _showTip();

    QString m_view = QStringLiteral("permanent");
    QList<QList<int>> m_rows;
    QHash<int, QPointF> m_origin; // tooth → top-left of its cell, logical pixels
    QList<qreal> m_bars;          // x of the bar between quadrants, per row
    QList<qreal> m_rowTops;
    qreal m_dividerY = 0;
    QHash<int, Cell> m_cells;
    const Cell m_empty;
    QList<int> m_selected;
    QMap<int, QString> m_faces;
    bool m_editable = false;

    // Tooth → its picture at m_pictureScale.
    mutable QHash<int, QImage> m_pictures;
    mutable qreal m_pictureScale = 0;

    QTimer m_hover;
    QPointF m_hoverPos;
    QString m_hoverKey;
};
