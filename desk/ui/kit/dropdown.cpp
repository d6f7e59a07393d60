// Dropdown on a combo box.
#include "desk/ui/kit/dropdown.h"

#include "desk/ui/kit/field.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/theme/text_style.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace kit {

Dropdown::Dropdown(const QString& label, const std::optional<QString>& value,
                   QList<QPair<QString, QString>> items,
                   std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_items(std::move(items)), m_combo(new QComboBox(this)) {
    auto* col = vbox(this, Space::Tight);
    if (!label.isEmpty()) col->addWidget(inputLabel(label, this));
    m_combo->setFont(theme::font(theme::Type::Input));
    m_combo->setMinimumHeight(theme::controlHeight);
    // The width follows the minimum length of 6 characters rather than the longest item, so long
    // items do not widen the form.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(6);
    // Stays -1 when there is no value or none matches. It is set explicitly below, because a combo
    // box selects its first item by itself. With duplicate keys the last one wins.
    int selected = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        m_combo->addItem(m_items.at(i).second, m_items.at(i).first);
        if (value && m_items.at(i).first == *value) selected = i;
    }
    m_combo->setCurrentIndex(selected);
    // `activated` comes from the user's choice, even of the same item again, and not from
    // setCurrentIndex() above.
    connect(m_combo, &QComboBox::activated, this, [this, onChanged = std::move(onChanged)](int i) {
        if (onChanged && i >= 0 && i < m_items.size()) onChanged(m_items.at(i).first);
    });
    col->addWidget(m_combo);
}

std::optional<QString> Dropdown::value() const {
    const int i = m_combo->currentIndex();
    if (i < 0) return std::nullopt;
    // Combo entries and m_items share one order, so the index serves both; adding to one alone
    // would break this.
    return m_items.at(i).first;
}

} // namespace kit
