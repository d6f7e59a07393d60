// The notices dialog: the account's notices, newest as the Desk orders them, with
// "mark all read" while some are unread. It fills in when the notices arrive.
#pragma once

#include <QDialog>

#include <QCoroTask>

class Desk;
class QVBoxLayout;
class QPushButton;

class NoticesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticesDialog)

public:
    NoticesDialog(Desk& desk, QWidget* parent = nullptr);
    [[nodiscard]] QPushButton* markAllButton() const { return m_markAll; }

private:
    void _redraw();
    Desk& m_desk;
    QPushButton* m_markAll;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_area;
};

// Starts loading the notices and opens the dialog at once; ends when it is closed.
QCoro::Task<void> showNotices(QWidget* context, Desk& desk);
