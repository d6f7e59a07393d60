// Dropdown: a labelled choice among keyed Arabic labels.
#pragma once

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

namespace kit {

class Dropdown final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Dropdown)

public:
    // `items` in display order as (key, label); a `value` that is no key shows no selection.
    Dropdown(const QString& label, const std::optional<QString>& value,
             QList<QPair<QString, QString>> items, std::function<void(const QString&)> onChanged,
             QWidget* parent = nullptr);
    [[nodiscard]] std::optional<QString> value() const;
    [[nodiscard]] QComboBox* combo() const { return m_combo; }

private:
    QList<QPair<QString, QString>> m_items;
    QComboBox* m_combo;
};

} // namespace kit
