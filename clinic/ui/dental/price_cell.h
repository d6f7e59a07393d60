// PriceCell: a one-line amount field of the treatment plan, digits only and aligned to the
// end. Enter saves the typed number; leaving the field saves it only when it differs from
// the value the cell was built with. A blank or unreadable text saves 0.
#pragma once

#include <QLineEdit>
#include <functional>

class PriceCell final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceCell)

public:
    // Wide enough for a six-digit amount.
    static constexpr int kWidth = 96;
    PriceCell(double value, std::function<void(double)> save, QWidget* parent = nullptr);

    // The typed number (Eastern Arabic digits read as Latin), 0 when none.
    [[nodiscard]] double typed() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double m_value;
    std::function<void(double)> m_save;
};
