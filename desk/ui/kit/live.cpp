// Live's reload bookkeeping.
#include "desk/ui/kit/live.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/theme/palette.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace kit {

LiveBase::LiveBase(LocalDb& db, QVariantList deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_stack(new QStackedLayout(this)) {
    auto* waiting = new QWidget(this);
    auto* center = new QVBoxLayout(waiting);
    center->addWidget(new Spinner(26, theme::ink, waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    connect(&db, &LocalDb::changed, this, [this] { reload(); });
}

void LiveBase::reload() {
    ++m_generation;
    _load(m_generation);
}

void LiveBase::setDeps(const QVariantList& deps) {
    if (deps == m_deps) return;
    m_deps = deps;
    reload();
}

void LiveBase::_show(QWidget* view) {
    QWidget* old = m_view;
    m_view = view;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

} // namespace kit
