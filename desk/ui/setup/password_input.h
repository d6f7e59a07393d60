// The password input of the setup and lock screens: hidden text with an eye button at
// its end that shows or hides it.
#pragma once

#include <QLineEdit>

class QAction;

class PasswordInput final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordInput)

public:
    explicit PasswordInput(QWidget* parent = nullptr);
    [[nodiscard]] bool obscure() const { return echoMode() == QLineEdit::Password; }
    void setObscure(bool obscure);
    [[nodiscard]] QAction* eye() const { return m_eye; }

private:
    QAction* m_eye;
};
