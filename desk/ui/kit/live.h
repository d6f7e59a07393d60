// Live: a view that reloads itself on every change of the local database and shows only
// the result of the newest reload. Until the first result it shows a small spinner; later
// reloads keep the previous view on screen until their result arrives.
#pragma once

#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoroTask>

class LocalDb;
class QStackedLayout;

namespace kit {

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

protected:
    LiveBase(LocalDb& db, QVariantList deps, QWidget* parent);
    // Runs one load; calls _accept with the view when `generation` is still current.
    virtual QCoro::Task<void> _load(int generation) = 0;
    void _show(QWidget* view);
    [[nodiscard]] const QVariantList& deps() const { return m_deps; }

private:
    QVariantList m_deps;
    int m_generation = 0;
    QStackedLayout* m_stack;
    QWidget* m_view = nullptr;
};

template <class T> class Live final : public LiveBase {
public:
    using Load = std::function<QCoro::Task<T>(const QVariantList& deps)>;
    using Builder = std::function<QWidget*(const T& data)>;

    Live(LocalDb& db, Load load, Builder builder, QVariantList deps = {}, QWidget* parent = nullptr)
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
        } catch (const std::exception&) {
            co_return; // a failed reload leaves the previous data on screen
        }
        if (!self || generation != this->generation()) co_return;
        m_data = std::move(result);
        _show(m_builder(*m_data));
    }

private:
    Load m_load;
    Builder m_builder;
    std::optional<T> m_data;
};

} // namespace kit
