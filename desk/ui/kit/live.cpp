// Live's reload bookkeeping: merging notifications, waiting while hidden, holding a new
// view while the user works in the old one, carrying the scroll and selection over to the
// new view, and the error box.
#include "desk/ui/kit/live.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/form_dialog.h"
#include "desk/ui/kit/layout.h"
#include "desk/ui/kit/rows_view.h"
#include "desk/ui/kit/spinner.h"
#include "desk/ui/theme/palette.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kit {

namespace {

template <class W> QList<W*> within(QWidget* root) {
    QList<W*> found;
    if (auto* self = qobject_cast<W*>(root)) found << self;
    found << root->findChildren<W*>();
    return found;
}

// Scroll areas other than a list's rows (a list carries its own state).
QList<QAbstractScrollArea*> plainAreas(QWidget* root) {
    QList<QAbstractScrollArea*> areas;
    for (QAbstractScrollArea* a : within<QAbstractScrollArea>(root))
        if (!qobject_cast<RowsView*>(a)) areas << a;
    return areas;
}

// How often a held view looks whether the user has let go of the shown one.
constexpr int kHoldCheckMs = 120;

bool inside(const QWidget* root, const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (w == root) return true;
    return false;
}

// The widget a held mouse button went down on, watched once for the whole application (not
// by every Live view, which would put one more filter on every event).
class PressWatch final : public QObject {
public:
    static QWidget* held() {
        static QPointer<PressWatch> watch;
        if (!watch) {
            watch = new PressWatch(qApp);
            qApp->installEventFilter(watch);
        }
        return QApplication::mouseButtons() == Qt::NoButton ? nullptr : watch->m_pressed.data();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            // A press a widget ignores goes on to its parents: the first receiver is kept.
            const auto stamp = static_cast<QMouseEvent*>(event)->timestamp();
            if (!m_pressed || stamp != m_stamp) m_pressed = static_cast<QWidget*>(watched);
            m_stamp = stamp;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressed = nullptr;
        }
        return false;
    }

private:
    using QObject::QObject;
    QPointer<QWidget> m_pressed;
    quint64 m_stamp = 0;
};

} // namespace

LiveBase::LiveBase(const LocalDb& db, QVariantList deps, QWidget* parent)
    : QWidget(parent), m_deps(std::move(deps)), m_error(new ErrorBox({}, this)),
      m_stack(new QStackedLayout), m_blank(new QWidget(this)) {
    auto* column = vbox(this, Space::M);
    m_error->hide();
    column->addWidget(m_error);
    column->addLayout(m_stack, 1);
    auto* waiting = new QWidget(this);
    auto* center = new QVBoxLayout(waiting);
    center->addWidget(new Spinner(26, theme::ink, waiting), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_blank);
    // Notifications that arrive in one turn of the event loop give one reload.
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, [this] { _changed(); });
    connect(&db, &LocalDb::changed, this, [this] { m_settle.start(); });
    (void)PressWatch::held(); // watching from the first view on, before any press
    m_hold.setInterval(kHoldCheckMs);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!m_pending) {
            m_hold.stop();
        } else if (!_inUse()) {
            m_hold.stop();
            QWidget* view = m_pending;
            m_pending = nullptr;
            _swap(view);
        }
    });
}

bool LiveBase::_inUse() const {
    if (!m_view) return false;
    // Menus and dialogs are windows of their own whose parent chain leads into the view.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && inside(m_view, w->parentWidget())) return true;
    return inside(m_view, PressWatch::held());
}

void LiveBase::_changed() {
    if (!isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    // Set before the reload starts: a load that needs no wait finishes inside reload().
    m_refreshGeneration = m_generation + 1;
    reload();
}

void LiveBase::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale) m_settle.start();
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
    m_error->hide();
    if (m_pending) m_pending->deleteLater();
    m_pending = nullptr;
    if (_inUse()) {
        view->hide();
        view->setParent(this);
        m_pending = view;
        m_hold.start();
        return;
    }
    _swap(view);
}

void LiveBase::_swap(QWidget* view) {
    QWidget* old = m_view;
    QList<DataList::State> lists;
    QList<int> scrolls;
    if (old) {
        for (DataList* l : within<DataList>(old))
            lists << l->state();
        for (QAbstractScrollArea* a : plainAreas(old))
            scrolls << a->verticalScrollBar()->value();
    }
    m_view = view;
    m_stack->addWidget(view);
    m_stack->setCurrentWidget(view);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
    // The new view carries the old one's state when it has the same parts.
    const QList<DataList*> newLists = within<DataList>(view);
    if (newLists.size() == lists.size())
        for (int i = 0; i < lists.size(); ++i)
            newLists.at(i)->restore(lists.at(i));
    const QList<QAbstractScrollArea*> areas = plainAreas(view);
    if (areas.size() == scrolls.size() && !scrolls.isEmpty()) {
        for (int i = 0; i < areas.size(); ++i)
            areas.at(i)->verticalScrollBar()->setValue(scrolls.at(i));
        // A scroll area learns its range when it is laid out; try again then.
        QList<QPointer<QAbstractScrollArea>> later(areas.begin(), areas.end());
        QTimer::singleShot(0, view, [later, scrolls] {
            for (int i = 0; i < later.size(); ++i)
                if (later.at(i)) later.at(i)->verticalScrollBar()->setValue(scrolls.at(i));
        });
    }
    Q_EMIT shown(view);
}

void LiveBase::_unchanged() {
    m_error->hide();
}

void LiveBase::_failed(const std::exception& error) {
    m_error->setMessage(failureText(error));
    m_error->show();
    if (!m_view) m_stack->setCurrentWidget(m_blank);
}

} // namespace kit
