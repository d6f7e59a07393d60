// The notices dialog: the account's notices, newest as the Desk orders them, with
// "mark all read" while some are unread. It fills in when the notices arrive and updates
// its list in place: rows of unchanged notices stay (with the scroll position), only new
// or changed notices get new rows.
#pragma once

#include <QDialog>

#include <QCoroTask>

class Desk;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class NoticesDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticesDialog)

public:
    NoticesDialog(Desk& desk, QWidget* parent = nullptr);
    [[nodiscard]] QPushButton* markAllButton() const { return m_markAll; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

private:
    void _redraw();
    Desk& m_desk;
    QPushButton* m_markAll;
    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
    QLabel* m_none = nullptr;
    // The rows shown, in order, each with the notice it shows (as compact JSON).
    QList<std::pair<QByteArray, QWidget*>> m_shown;
};

// Starts loading the notices and opens the dialog at once; ends when it is closed.
QCoro::Task<void> showNotices(QWidget* context, Desk& desk);
