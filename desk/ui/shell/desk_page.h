// DeskPage: the frame of every module screen: a header row (optional back button, title in
// the display style with an optional subtitle, actions at the end) over the body.
#pragma once

#include <QList>
#include <QWidget>

namespace kit {
class ElidedLabel;
}

struct DeskPageOptions {
    QString subtitle;
    QList<QWidget*> actions;
    bool back = false;
};

class DeskPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskPage)

public:
    DeskPage(const QString& title, QWidget* body, DeskPageOptions options = {},
             QWidget* parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget* body() const { return m_body; }
    // Closes the top screen of the module's stack (what the back button and Esc do).
    void goBack();

protected:
    void showEvent(QShowEvent* event) override;

private:
    kit::ElidedLabel* m_title;
    QWidget* m_body;
    QWidget* m_bodyArea;
    bool m_back;
};
