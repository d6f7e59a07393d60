// DateField: a labelled date input (typed as yyyy-MM-dd through DateFormatter) with a
// calendar button and the toolkit's date picker.
#pragma once

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class QLineEdit;
class QDialog;
class QPushButton;

namespace kit {

struct DateFieldOptions {
    std::optional<QDate> first;
    std::optional<QDate> last;
    bool autofocus = false;
    std::function<void(const QString&)> onChanged;
    std::optional<QDate> initial;
};

class DateField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateField)

public:
    DateField(const QString& label, DateFieldOptions options = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] QPushButton* calendarButton() const { return m_calendar; }
    // The open picker, if any (its QCalendarWidget carries the dates).
    [[nodiscard]] QDialog* picker() const { return m_picker; }

    // Opens the picker; ignored while one is open. Ends when the picker closes.
    QCoro::Task<void> pick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_label;
    DateFieldOptions m_options;
    QLineEdit* m_line;
    QPushButton* m_calendar;
    QPointer<QDialog> m_picker;
    bool m_focused = false;
    // The input's focus came with the mouse press now being delivered.
    bool m_focusByPress = false;
};

// Asks for a date between `first` and `last` in the toolkit's date picker (its calendar is
// named "datePicker"), opened on `start`; answers none when dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, QString heading, QDate start,
                                           QDate first, QDate last);

} // namespace kit
