// SetupScreen: links a new workstation to the clinic's account (country, e-mail and
// password; a choice when the account has several clinics) and follows the first
// download until the shell takes over.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <optional>

#include <QCoroTask>

class Desk;
class PasswordInput;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class SalesWhatsApp;
class SplitScreen;

namespace kit {
class BusyButton;
class ErrorBox;
class Field;
} // namespace kit

class SetupScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SetupScreen)

public:
    explicit SetupScreen(Desk& desk, QWidget* parent = nullptr);

    // "form", "choice" or "progress".
    [[nodiscard]] QString view() const;
    [[nodiscard]] QString country() const { return m_country; }
    void setCountry(const QString& code);
    [[nodiscard]] std::optional<QString> error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }

    // Links with the typed credentials (and a workspace slug once chosen).
    QCoro::Task<void> link(std::optional<QString> slug = {});
    // Shows a given state without linking (the screenshot command's way in).
    void showState(std::optional<QList<QJsonObject>> workspaces, bool syncing,
                   std::optional<QString> error);

private:
    QWidget* _form();
    QWidget* _choice();
    QWidget* _progress();
    void _redraw();
    void _redrawProgress();
    void _fillChoice();

    Desk& m_desk;
    QString m_country = QStringLiteral("sy");
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<QList<QJsonObject>> m_workspaces;
    bool m_syncing = false;
    bool m_linkingChosen = false; // linking to the workspace just chosen, shown as progress

    QWidget* m_views;
    QWidget* m_formView;
    QWidget* m_choiceView;
    QWidget* m_progressView;
    SplitScreen* m_frame;
    kit::Field* m_email;
    PasswordInput* m_password;
    QList<QWidget*> m_countryCards;
    kit::ErrorBox* m_formError;
    kit::ErrorBox* m_choiceError;
    kit::ErrorBox* m_progressError;
    kit::BusyButton* m_linkButton;
    SalesWhatsApp* m_sales;
    QVBoxLayout* m_choiceList;
    QList<QPushButton*> m_choiceButtons;
    QPushButton* m_back;
    QLabel* m_pullText;
    QProgressBar* m_bar;
};
