// Cell text and text direction.
#include "desk/ui/kit/cell_text.h"

#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QVBoxLayout>

namespace kit {

Qt::LayoutDirection dirOf(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) return Qt::RightToLeft;
    return Qt::LeftToRight;
}

QString isolate(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

namespace {
ElidedLabel* line(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    // The line keeps its own direction inside the mirrored cell through an isolate.
    auto* l = new ElidedLabel(isolate(text), parent);
    l->setAccessibleName(text);
    l->setLayoutDirection(dirOf(text));
    l->setFont(font);
    setTextColor(l, color);
    // The cell, not the text, decides which edge the line stands at.
    l->setAlignment(Qt::AlignVCenter | (parent->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                    Qt::AlignAbsolute);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
}
} // namespace

QWidget* cellText(const QString& text, bool bold, const QString& sub) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("cellText"));
    // What a list reads back when it is given this cell instead of row data.
    box->setProperty("cellText", text);
    box->setProperty("cellSub", sub);
    box->setProperty("cellBold", bold);
    box->setLayoutDirection(Qt::RightToLeft);
    auto* col = vbox(box, Space::Hair);
    col->addWidget(line(
        text,
        theme::font(theme::Type::Body, bold ? theme::Weight::Semibold : theme::Weight::Regular),
        theme::ink, box));
    if (!sub.isEmpty())
        col->addWidget(line(sub, theme::font(theme::Type::Caption), theme::faint, box));
    return box;
}

} // namespace kit
