// AccountBanner: the update strip above the pages, shown only while an update is offered;
// it offers "update now" or shows the download's progress.
#pragma once

#include <QWidget>

class Desk;
class QLabel;
class QPushButton;

class AccountBanner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountBanner)

public:
    explicit AccountBanner(Desk& desk, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QPushButton* updateButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _redraw();
    Desk& m_desk;
    QLabel* m_text;
    QPushButton* m_button;
};
