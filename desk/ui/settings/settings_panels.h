// The panels of the settings page that keep state of their own: ProfilePanel (the
// clinic's public profile, saved by the owner through changeWorkspace), PrintPanel (paper,
// printer, automatic printing, footer, test print) and SyncLogPanel (synchronisation
// problems).
#pragma once

#include <QJsonObject>
#include <QWidget>

#include <QCoroTask>

class Desk;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit {
class Field;
}

class ProfilePanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilePanel)

public:
    explicit ProfilePanel(Desk& desk, QWidget* parent = nullptr);
    void save();

private:
    void _refreshMap();
    Desk& m_desk;
    kit::Field *m_phone, *m_city, *m_address, *m_hours, *m_latitude, *m_longitude;
    QPushButton* m_map;
};

class PrintPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrintPanel)

public:
    explicit PrintPanel(Desk& desk, QWidget* parent = nullptr);
    [[nodiscard]] QString printerLine() const;

private:
    void _store(const QString& key, const QJsonValue& value);
    void _redraw();
    QCoro::Task<void> _pick();

    Desk& m_desk;
    QJsonObject m_settings;
    QList<QPushButton*> m_papers;
    QLabel* m_printer;
    QCheckBox* m_auto;
    kit::Field* m_footer;
};

class SyncLogPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SyncLogPanel)

public:
    SyncLogPanel(Desk& desk, QPushButton* clear, QWidget* parent = nullptr);
    [[nodiscard]] int shown() const { return m_shown; }

private:
    void _redraw();
    Desk& m_desk;
    QPushButton* m_clear;
    QVBoxLayout* m_list;
    int m_shown = 0;
};
