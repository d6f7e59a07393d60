// One patient of the day's queue as a card: the name, the time and facts, what he owes, the
// one action his status offers and the ⋮ menu; the keys of a focused card.
#pragma once

#include "desk/core/util/values.h"
#include "desk/ui/kit/card.h"

#include <QPointer>

class Clinic;
class QPushButton;

namespace today {

class QueueKeys;

class QueueCard final : public kit::Card {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueCard)

public:
    // `keys` (none in a view of its own) moves the keyboard between cards and keeps its
    // place across reloads.
    QueueCard(Clinic& clinic, Row row, QueueKeys* keys, QWidget* parent = nullptr);

    [[nodiscard]] const Row& row() const { return m_row; }
    [[nodiscard]] QString apptId() const;
    // The card's one action button, or none.
    [[nodiscard]] QPushButton* actionButton() const { return m_action; }
    // Opens the ⋮ menu under its button.
    void openMenu();
    // Scrolls its column so that the card is in view.
    void reveal();
    // Whether the keyboard is here, or comes back here when the window is active again.
    [[nodiscard]] bool keyed() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void _build();

    Clinic& m_clinic;
    Row m_row;
    QPointer<QueueKeys> m_keys;
    QPushButton* m_action = nullptr;
    QPushButton* m_more = nullptr;
};

} // namespace today
