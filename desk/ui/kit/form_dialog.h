// FormDialog: a titled dialog of fields with a save flow. Saving runs `onSave` once at a
// time (Enter in a one-line field, Ctrl+Enter anywhere, or the save button); success closes
// with true, a returned text or a failure shows in the error box and keeps the user's input.
// Multi-line fields keep Enter for new lines; a one-line input that acts on Enter itself
// says so with keepEnter.
#pragma once

#include "desk/ui/theme/tokens.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QVBoxLayout;

#include <QCoroTask>

namespace kit {

class BusyButton;
class ErrorBox;

// Leaves Enter in `input` to the input's own action (adding a line, say): the form
// containing it does not save on it.
void keepEnter(QWidget* input);

class FormDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormDialog)

public:
    // Answers nothing on success or the text to show; may throw.
    using Save = std::function<QCoro::Task<std::optional<QString>>()>;

    FormDialog(const QString& title, QList<QWidget*> fields, Save onSave,
               int width = theme::dialogWidth::narrow,
               const QString& saveLabel = QStringLiteral("حفظ"), QWidget* parent = nullptr);

    // Opens the dialog and answers true when it was closed by a successful save.
    QCoro::Task<bool> ask();
    // Runs the save flow; ignored while a save is running.
    QCoro::Task<void> save();

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] BusyButton* saveButton() const { return m_save; }
    // Keeps `widget` below the scrolling fields, above the buttons, always in view however
    // long the form grows (an invoice's total, say).
    void pin(QWidget* widget);

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _setBusy(bool busy);
    void _setError(const std::optional<QString>& error);

    Save m_onSave;
    BusyButton* m_save;
    ErrorBox* m_errorBox;
    QVBoxLayout* m_pinned;
    bool m_busy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
};

// The text of a failure as the user should read it (without a leading "Exception: ").
[[nodiscard]] QString failureText(const std::exception& e);

} // namespace kit
