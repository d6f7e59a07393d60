// LockScreen: signs a member in on a linked workstation (online or offline), shows why
// the workstation was locked, and offers to link it to another account.
#pragma once

#include <QWidget>
#include <optional>

#include <QCoroTask>

class Desk;
class PasswordInput;
class QPushButton;
class QLabel;
class QTimer;

namespace kit {
class BusyButton;
class ErrorBox;
class Field;
} // namespace kit

class LockScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockScreen)

public:
    // `switching`: the screen follows a signed-in member's session (the lock of "تبديل
    // المستخدم"), so the next member is likely another: the last e-mail stands selected in
    // its field for typing over. Otherwise the last member returns and starts at the password.
    explicit LockScreen(Desk& desk, QWidget* parent = nullptr, bool switching = false);

    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] PasswordInput* passwordInput() const { return m_password; }

    QCoro::Task<void> signIn();
    QCoro::Task<void> relink();

private:
    void _redraw();
    // Shows the throttle's wait and counts it down each second until sign-in is allowed.
    void _countDown();

    Desk& m_desk;
    bool m_busy = false;
    std::optional<QString> m_error;
    kit::Field* m_email;
    PasswordInput* m_password;
    kit::ErrorBox* m_errorBox;
    kit::BusyButton* m_signIn;
    QLabel* m_step;
    QPushButton* m_relink;
    QTimer* m_tick;
};
