// Value rows of the settings panels: a grey label 140 wide and the value in semi-bold,
// "—" when empty.
#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QVBoxLayout;

class ValueRows final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ValueRows)

public:
    explicit ValueRows(QWidget* parent = nullptr);
    // Sets (adding when new) the row `label`.
    void set(const QString& label, const QString& value);
    [[nodiscard]] QString value(const QString& label) const;

private:
    QVBoxLayout* m_rows;
    QHash<QString, QLabel*> m_values;
};
