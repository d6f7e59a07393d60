/*
 * Wires a live loader to a titled panel: each load that needs a new view passes its rows through
 * _view, which builds either the note or a list of entries.
 */
#include "desk/ui/kit/list_panel.h"

#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kit {

ListPanel::ListPanel(const LocalDb& source, Load load, EntryOf entryOf, Options options,
                     QVariantList deps, QWidget* parent)
    : QWidget(parent), m_entryOf(std::move(entryOf)), m_options(std::move(options)) {
    // Live starts loading in its constructor, and a load that needs no wait reaches _view before
    // m_live is assigned, so _view relies only on m_entryOf and m_options.
    m_live = new Live<Rows>(
        source, std::move(load), [this](const Rows& rows) { return _view(rows); }, std::move(deps));
    vbox(this)->addWidget(new Panel(m_options.title, m_live, m_options.action));
}

QWidget* ListPanel::_view(const Rows& rows) {
    // Live may hold the new view back while the old one is in use, so m_rows can be newer than the
    // list on screen.
    m_rows = rows;
    if (rows.isEmpty()) {
        auto* none = label(m_options.empty, theme::font(theme::Type::Hint), theme::muted, true);
        none->setObjectName(m_options.emptyName);
        return none;
    }
    QList<Entry> entries;
    entries.reserve(rows.size());
    for (const Row& r : rows)
        entries << m_entryOf(r);
    auto* list = new EntryList(std::move(entries));
    // The rows travel with the list, so an activation reports the row that was painted.
    connect(list, &EntryList::activated, this, [this, rows](int index) {
        if (index >= 0 && index < rows.size()) Q_EMIT activated(rows.at(index));
    });
    return list;
}

EntryList* ListPanel::list() const {
    return m_live->view() ? qobject_cast<EntryList*>(m_live->view()) : nullptr;
}

void ListPanel::reload() {
    m_live->reload();
}

} // namespace kit
