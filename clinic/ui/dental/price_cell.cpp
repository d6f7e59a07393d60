// PriceCell: the typed amount saved on Enter or on leaving the field when it changed.
#include "clinic/ui/dental/price_cell.h"

#include "desk/core/util/text.h"
#include "desk/core/util/values.h"
#include "desk/ui/kit/formatters.h"
#include "desk/ui/theme/text_style.h"
#include "desk/ui/theme/tokens.h"

#include <QKeyEvent>
#include <cmath>

// An amount field that reports its number through a callback, on Enter or when focus leaves after
// a change. Zero is shown as an empty field with a "0" placeholder, and other amounts as plain
// whole digits. Both ways of saving update m_value first, so it holds the last saved number, and a
// focus loss during or after an Enter save does not save the same number twice.
PriceCell::PriceCell(double value, std::function<void(double)> save, QWidget* parent)
    : QLineEdit(parent), m_value(value), m_save(std::move(save)) {
    setObjectName(QStringLiteral("priceCell"));
    setValidator(new kit::DigitsFormatter(this));
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setFont(theme::font(theme::Type::Input));
    setTextMargins(8, 0, 8, 0);
    setMinimumHeight(theme::compactControlHeight);
    setPlaceholderText(QStringLiteral("0"));
    setText(value == 0 ? QString() : QString::number(qint64(std::llround(value))));
    setFixedWidth(kWidth);
}

double PriceCell::typed() const {
    return util::n(util::latinDigits(text().trimmed()));
}

void PriceCell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const double v = typed();
        m_value = v;
        if (m_save) m_save(v);
        // The base class is skipped, so returnPressed is not emitted and the key does not travel
        // on to a parent such as a dialog.
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PriceCell::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const double v = typed();
    if (v == m_value) return;
    m_value = v;
    if (m_save) m_save(v);
}
