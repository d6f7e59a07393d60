// ListPanel: a titled panel over a live list of rows. Its header holds one action (an add
// button); its body is the rows painted by one EntryList, or a note when there are none. The
// rows reload on every change of the database (Live), and a reload that brings the rows
// already shown keeps the list as it is. Activating a tappable row (click, Enter) reports it.
#pragma once

#include "desk/core/util/values.h"
#include "desk/ui/kit/entry_list.h"

#include <QWidget>
#include <functional>

#include <QCoroTask>

class LocalDb;

namespace kit {

class LiveBase;

class ListPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListPanel)

public:
    using Load = std::function<QCoro::Task<Rows>(const QVariantList& deps)>;
    using EntryOf = std::function<Entry(const Row& row)>;
    struct Options {
        QString title;
        QString empty;             // the note without rows
        QString emptyName;         // the note's object name
        QWidget* action = nullptr; // the header's action, owned by the panel
    };

    ListPanel(const LocalDb& source, Load load, EntryOf entryOf, Options options,
              QVariantList deps = {}, QWidget* parent = nullptr);

    // The rows shown (empty while loading or without rows).
    [[nodiscard]] const Rows& rows() const { return m_rows; }
    // The painted list, none while there are no rows.
    [[nodiscard]] EntryList* list() const;
    void reload();

Q_SIGNALS:
    void activated(const Row& row);

private:
    QWidget* _view(const Rows& rows);

    EntryOf m_entryOf;
    Options m_options;
    Rows m_rows;
    LiveBase* m_live = nullptr;
};

} // namespace kit
