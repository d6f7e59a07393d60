// The front desk: the day's queue (queue mode, "اليوم") or one chosen day as a grid or a list
// (agenda mode, "المواعيد"); the status pill and the WhatsApp link shared with the grid.
#pragma once

#include "desk/core/util/values.h"

#include <QDate>
#include <QDateTime>
#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <functional>

#include <QCoroTask>

class Clinic;
class DeskPage;
class QLabel;
class QPushButton;

namespace kit {
class Pill;
class LiveBase;
} // namespace kit
namespace today {
class QueueKeys;
} // namespace today

class TodayScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayScreen)

public:
    TodayScreen(Clinic& clinic, bool agenda, QWidget* parent = nullptr);

    [[nodiscard]] bool agenda() const { return m_agenda; }
    [[nodiscard]] QDateTime shownDay() const { return m_day; }
    // Shows another day (agenda mode); the views reload for it.
    void setShownDay(const QDateTime& day);
    [[nodiscard]] bool gridView() const { return m_grid; }
    void setGridView(bool grid);
    [[nodiscard]] kit::LiveBase* live() const { return m_live; }

    // "مريض بدون موعد": picks a patient and puts him in the waiting queue.
    QCoro::Task<void> walkIn();
    // The second step of a walk-in, once a patient is chosen: books him now, marks him
    // arrived and says so.
    void admitWalkIn(const Row& patient);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _bindKey(const QKeySequence& keys, std::function<void()> run);
    QWidget* _queueView(const Rows& rows);
    QWidget* _agendaView(const Rows& rows);
    QWidget* _reminders();
    void _dayChanged();
    QCoro::Task<void> _pickDay();
    void _book();

    Clinic& m_clinic;
    bool m_agenda;
    QDateTime m_day;
    bool m_grid = true;
    QDate m_scrolledDay; // the day whose grid has made its first scroll
    DeskPage* m_page = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_dayButton = nullptr;
    kit::LiveBase* m_live = nullptr;
    QWidget* m_remindersView = nullptr;
    today::QueueKeys* m_keys = nullptr; // queue mode: the keyboard among the cards
};
