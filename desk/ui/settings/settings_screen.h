// SettingsScreen: the account, synchronisation, the clinic's profile, printing, the
// synchronisation log, any extra panels of the application, and this workstation with
// unlinking.
#pragma once

#include <QList>
#include <QWidget>

#include <QCoroTask>

class Desk;
class ValueRows;

class SettingsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScreen)

public:
    explicit SettingsScreen(Desk& desk, QList<QWidget*> extra = {}, QWidget* parent = nullptr);
    // Unlinks after the checks (role, pending changes, confirmation).
    QCoro::Task<void> unlink();

private:
    void _redraw();
    Desk& m_desk;
    ValueRows* m_account;
    ValueRows* m_sync;
};
