// Field: a labelled text input, one line or growing to several, with an optional number
// filter, placeholder and suffix. The field owns its input; screens read and set it here.
#pragma once

#include <QWidget>
#include <functional>

class QLineEdit;
class QPlainTextEdit;

namespace kit {

struct FieldOptions {
    QString hint;
    bool number = false;
    bool autofocus = false;
    int lines = 1;
    bool multiline = false;
    std::function<void(const QString&)> onSubmit;
    std::function<void(const QString&)> onChanged;
    QString suffix;
};

class Field final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Field)

public:
    Field(const QString& label, FieldOptions options = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] bool isMultiline() const { return m_area != nullptr; }
    // The input itself: a line edit for one-line fields, else a plain-text edit.
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit* textArea() const { return m_area; }
    [[nodiscard]] QWidget* input() const;
    // A read-only field shows its text on a grey ground without caret or focus border;
    // the text can still be selected and copied.
    void setReadOnly(bool readOnly);
    [[nodiscard]] bool isReadOnly() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _fitArea();

    FieldOptions m_options;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_area = nullptr;
    int m_minRows = 1;
    int m_maxRows = 1;
    bool m_focused = false;
};

// A line edit in the input look (used by Field, DateField and the password inputs).
[[nodiscard]] QLineEdit* inputLine(QWidget* parent = nullptr);
// The label above an input.
[[nodiscard]] QWidget* inputLabel(const QString& text, QWidget* parent = nullptr);

} // namespace kit
