// Live: a view that reloads itself when the local database changes and shows only the
// result of the newest reload. Until the first result it shows a small spinner; later
// reloads keep the previous view on screen until their result arrives.
//
// A burst of change notifications (a transaction, a page of pulled rows, several writes
// of one action) gives one reload on the next turn of the event loop. A Live whose screen
// is hidden (a module visited earlier, a page under another in its stack) does not reload;
// it notes the change and reloads when it is shown again. The new view keeps the old one's
// scroll positions and its lists' selected rows; a reload after a change notification whose
// data equal the shown data keeps the view as it is (focus, open menus, selection, scroll
// untouched), for the types that can be compared. A new view waits while the user is busy
// with the old one (a menu or dialog opened from it is showing, or a mouse button is held
// on it, as in a drag): tearing the old view down would close the menu or dialog under the
// user, or drop the drag; the newest waiting view takes its place as soon as the user lets
// go. A failed load shows the error box above
// the view (in place of the spinner when there is no view yet); the next successful load
// hides it.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QWidget>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>

#include <QCoroTask>

class LocalDb;
class QStackedLayout;

namespace kit {

class ErrorBox;

class LiveBase : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveBase)

public:
    [[nodiscard]] int generation() const { return m_generation; }
    // Starts a reload now.
    void reload();
    // Replaces the dependencies; reloads when they differ from the current ones.
    void setDeps(const QVariantList& deps);
    [[nodiscard]] QWidget* view() const { return m_view; }
    // The error box of the last failed load; hidden after a successful one.
    [[nodiscard]] ErrorBox* errorBox() const { return m_error; }
    // True while a change waits for the screen to be shown.
    [[nodiscard]] bool stale() const { return m_stale; }
    // True while a new view waits for the user to let go of the shown one.
    [[nodiscard]] bool holding() const { return m_pending != nullptr; }

Q_SIGNALS:
    // A new view has taken the old one's place and its scroll and selection; the old one
    // is discarded later. A screen that keeps the keyboard's place across reloads puts it
    // back here.
    void shown(QWidget* view);

protected:
    LiveBase(const LocalDb& db, QVariantList deps, QWidget* parent);
    // Runs one load; calls _show with the view when `generation` is still current.
    virtual QCoro::Task<void> _load(int generation) = 0;
    void _show(QWidget* view);
    void _failed(const std::exception& error);
    // A change notification's reload brought the data already shown: nothing is rebuilt.
    void _unchanged();
    // Whether `generation` is a reload that a change notification started.
    [[nodiscard]] bool _isRefresh(int generation) const {
        return generation == m_refreshGeneration;
    }
    [[nodiscard]] const QVariantList& deps() const { return m_deps; }
    void showEvent(QShowEvent* event) override;

private:
    void _changed();
    // Whether a menu, dialog or held mouse button belongs to the shown view.
    [[nodiscard]] bool _inUse() const;
    void _swap(QWidget* view);

    QVariantList m_deps;
    int m_generation = 0;
    int m_refreshGeneration = -1;
    bool m_stale = false;
    QTimer m_settle;
    ErrorBox* m_error;
    QStackedLayout* m_stack;
    QWidget* m_blank;
    QWidget* m_view = nullptr;
    QPointer<QWidget> m_pending;
    QTimer m_hold;
};

template <class T> class Live final : public LiveBase {
public:
    using Load = std::function<QCoro::Task<T>(const QVariantList& deps)>;
    using Builder = std::function<QWidget*(const T& data)>;

    Live(const LocalDb& db, Load load, Builder builder, QVariantList deps = {},
         QWidget* parent = nullptr)
        : LiveBase(db, std::move(deps), parent), m_load(std::move(load)),
          m_builder(std::move(builder)) {
        reload();
    }

    [[nodiscard]] const std::optional<T>& data() const { return m_data; }

protected:
    QCoro::Task<void> _load(int generation) override {
        QPointer<LiveBase> self(this);
        std::optional<T> result;
        try {
            const auto current = deps();
            result = co_await m_load(current);
        } catch (const std::exception& e) {
            // The failure of a reload that a newer one has overtaken is not shown.
            if (self && generation == this->generation()) _failed(e);
            co_return;
        }
        if (!self || generation != this->generation()) co_return;
        if constexpr (std::equality_comparable<T>) {
            if (_isRefresh(generation) && m_data && *m_data == *result) {
                _unchanged();
                co_return;
            }
        }
        m_data = std::move(result);
        _show(m_builder(*m_data));
    }

private:
    Load m_load;
    Builder m_builder;
    std::optional<T> m_data;
};

} // namespace kit
