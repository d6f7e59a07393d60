// DeskShell: the main frame for one signed-in member: the side bar of role-filtered
// modules with the notices entry, sync card and user row; the update strip; and one
// kept-alive navigation stack per visited module. F-keys open modules.
#pragma once

#include "desk/ui/shell/nav_item.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

class Desk;
class NavStack;
class NavTile;
class QShortcut;
class QStackedWidget;
class QVBoxLayout;

class DeskShell final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeskShell)

public:
    DeskShell(Desk& desk, QList<NavItem> items, QWidget* parent = nullptr);
    ~DeskShell() override;

    // Takes a fresh module list (the application rebuilds it on every Desk change).
    void setItems(QList<NavItem> items);
    // Switches to module `id` and marks it visited; an id not in the list is ignored.
    void go(const QString& id);
    // Switches to the module at `index` of the filtered list.
    void go(int index);

    [[nodiscard]] QString currentId() const { return m_currentId; }
    [[nodiscard]] QSet<QString> visitedIds() const { return m_visitedIds; }
    // The position of the current module and of the visited ones in today's list.
    [[nodiscard]] int current() const { return indexOf(m_currentId); }
    [[nodiscard]] QSet<int> visited() const;
    [[nodiscard]] int indexOf(const QString& id) const;
    [[nodiscard]] const QList<NavItem>& items() const { return m_items; }
    // The navigation stack of a visited module, else nullptr.
    [[nodiscard]] NavStack* stackOf(const QString& id) const { return m_stacks.value(id); }
    [[nodiscard]] NavStack* stackOf(int index) const;
    [[nodiscard]] QList<NavTile*> tiles() const { return m_tiles; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _buildTiles();
    void _checkNotices();
    [[nodiscard]] static QString _signature(const QList<NavItem>& items);

    Desk& m_desk;
    QList<NavItem> m_items;
    QString m_currentId;
    QSet<QString> m_visitedIds;
    QHash<QString, NavStack*> m_stacks;
    QList<NavTile*> m_tiles;
    QList<QShortcut*> m_keys;
    QWidget* m_tileBox;
    QVBoxLayout* m_tileList;
    QStackedWidget* m_pages;
    bool m_noticesOpen = false;
};
