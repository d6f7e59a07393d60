// The queue's keyboard: which card has it when the page is shown, arrows between cards and
// columns, finding a patient by typing his name or file number, and the card that keeps it
// when the view is rebuilt (after the card's own action, a walk-in, or a change from another
// workstation).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <optional>

class QKeyEvent;
class QWidget;

namespace kit {
class LiveBase;
class Pill;
} // namespace kit

namespace today {

class QueueCard;

class QueueKeys final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueKeys)

public:
    // `page` is the screen the queue stands in; `echo` shows the typed text while it counts.
    QueueKeys(QWidget* page, kit::Pill* echo);

    // The Live view whose current view holds the cards.
    void setLive(kit::LiveBase* live);

    // A key on a focused card: an arrow, Home or End moves, a letter or digit finds;
    // whether the key was taken.
    bool key(QueueCard* card, QKeyEvent* event);
    // The card's action or one of its menu entries is about to change the day: once the
    // view is rebuilt, the keyboard goes to the card's column at the card's position.
    void acting(const QueueCard* card);
    // Once the view is rebuilt, the keyboard goes to this appointment's card.
    void expect(const QString& apptId);
    // A card took the keyboard.
    void focused(const QueueCard* card);

    // The page is shown: a card takes the keyboard, unless a dialog, a menu or a text field
    // has it.
    void pageShown();
    // The view is about to be rebuilt (`old` is the shown one): notes which card has the
    // keyboard, and keeps the keyboard on the page while the old view goes.
    void leaving(QWidget* old);
    // A rebuilt view is shown: the keyboard goes where the user's last step asked.
    void arrived(QWidget* view);

    // The text typed to find a patient, while it counts.
    [[nodiscard]] QString typed() const { return m_typed; }

private:
    struct Wish {
        QString id; // the appointment whose card had the keyboard, or the one expected
        int column = -1;
        int index = 0;
        bool stay = false;     // the card acted: keep the column and the position
        bool expected = false; // the user's own step asked for this card (a walk-in)
    };

    [[nodiscard]] QWidget* _view() const;
    [[nodiscard]] bool _free() const;
    void _type(QueueCard* card, const QString& text);
    void _find(QueueCard* card);
    void _clearTyped();

    QPointer<QWidget> m_page;
    QPointer<kit::Pill> m_echo;
    QPointer<kit::LiveBase> m_live;
    std::optional<Wish> m_wish;
    bool m_parked = false;
    QString m_last; // the appointment whose card had the keyboard last
    QString m_typed;
    int m_typedFrom = -1; // the column the search was started from
    QTimer m_forget;
};

} // namespace today
