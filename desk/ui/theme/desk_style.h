// DeskStyle: a thin proxy over Fusion that gives buttons, inputs, scroll bars, check
// boxes, progress bars and tool tips the theme's shapes, and drops dotted focus frames.
// Buttons choose their look by their ButtonKind (see theme/kinds.h).
#pragma once

#include <QProxyStyle>

class DeskStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskStyle)

public:
    DeskStyle();

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override;
    [[nodiscard]] QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt,
                                       SubControl sc, const QWidget* w) const override;
    [[nodiscard]] SubControl hitTestComplexControl(ComplexControl cc,
                                                   const QStyleOptionComplex* opt,
                                                   const QPoint& pos,
                                                   const QWidget* w) const override;
    [[nodiscard]] int pixelMetric(PixelMetric pm, const QStyleOption* opt,
                                  const QWidget* w) const override;
    [[nodiscard]] int styleHint(StyleHint sh, const QStyleOption* opt, const QWidget* w,
                                QStyleHintReturn* ret) const override;
    [[nodiscard]] QSize sizeFromContents(ContentsType ct, const QStyleOption* opt,
                                         const QSize& size, const QWidget* w) const override;
    void polish(QWidget* w) override;
    using QProxyStyle::polish;
};
