// Lists on screen: building and painting a 200-row, 6-column list, one reload after a
// database change, and a change while ten modules have been visited. Each case runs the
// painted list (rows model and view, the self-reloading Live) and, as the baseline in the
// same run, the list as it was built before (one widget per cell, a Live that rebuilt on
// every notification whether shown or not). Times are per operation: median, min and max
// over the repetitions; the target is 16 ms (one frame).
//   QT_QPA_PLATFORM=offscreen bench_lists
#include "widget_list.h"

#include "desk/core/db/local_db.h"
#include "desk/ui/kit/blocks.h"
#include "desk/ui/kit/cell_text.h"
#include "desk/ui/kit/data_list.h"
#include "desk/ui/kit/live.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"

#include "../support/medians.h"
#include "../support/ui_app.h"
#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRows = 200;
constexpr int kModules = 10;
const QSize kSize(1126, 760);

// ---- The rows ------------------------------------------------------------------------------

Rows makeRows(int salt) {
    static const QStringList names{QStringLiteral("أحمد السيد"), QStringLiteral("Maria Haddad"),
                                   QStringLiteral("سلمى العلي"),
                                   QStringLiteral("خالد يوسف الشامي عبد الرحمن")};
    static const QStringList statuses{QStringLiteral("حجز"), QStringLiteral("وصل"),
                                      QStringLiteral("بالانتظار"), QStringLiteral("ملغى")};
    Rows rows;
    rows.reserve(kRows);
    for (int k = 0; k < kRows; ++k)
        rows << Row{{"id", QStringLiteral("p%1").arg(k)},
                    {"name", names.at(k % names.size())},
                    {"phone", k % 3 == 2 ? QString() : QStringLiteral("0944 555 %1").arg(100 + k)},
                    {"file", QString::number(1000 + k + salt)},
                    {"date", QStringLiteral("2026/12/%1").arg(1 + k % 28, 2, 10, QChar('0'))},
                    {"doctor", QStringLiteral("د. سامر")},
                    {"status", k % statuses.size()},
                    {"balance", QString::number((k * 2500) % 40000)}};
    return rows;
}

QColor statusColor(int k) {
    static const QList<QColor> colors{theme::brand, theme::success, theme::warning, theme::danger};
    return colors.at(k % colors.size());
}

QString statusText(int k) {
    static const QStringList statuses{QStringLiteral("حجز"), QStringLiteral("وصل"),
                                      QStringLiteral("بالانتظار"), QStringLiteral("ملغى")};
    return statuses.at(k % statuses.size());
}

QList<kit::Col> columns() {
    auto text = [](const char* key) {
        return [key = QString::fromLatin1(key)](const Row& r) { return r.value(key).toString(); };
    };
    return {kit::Col(QStringLiteral("المريض"), 3).reads("name").withSub(text("phone")).strong(),
            kit::Col(QStringLiteral("رقم الملف"), 1).reads("file"),
            kit::Col(QStringLiteral("الموعد"), 1).reads("date"),
            kit::Col(QStringLiteral("الطبيب"), 1).reads("doctor"),
            kit::Col(QStringLiteral("الحالة"), 1)
                .reads([](const Row& r) { return statusText(r.value("status").toInt()); })
                .asPill([](const Row& r) { return statusColor(r.value("status").toInt()); }),
            kit::Col(QStringLiteral("الرصيد"), 1, true, 120).reads("balance").strong()};
}

// The painted list over the rows.
QWidget* paintedList(const Rows& rows) {
    return new kit::DataList(
        columns(), rows, [](int) {}, nullptr);
}

// The same list as one widget per cell, as it was built before.
QWidget* widgetList(const Rows& rows) {
    QList<before::WidgetList::Cells> cells;
    cells.reserve(rows.size());
    for (const Row& r : rows) {
        const int status = r.value("status").toInt();
        cells << before::WidgetList::Cells{
            kit::cellText(r.value("name").toString(), true, r.value("phone").toString()),
            kit::cellText(r.value("file").toString()),
            kit::cellText(r.value("date").toString()),
            kit::cellText(r.value("doctor").toString()),
            new kit::Pill(statusText(status), statusColor(status)),
            kit::cellText(r.value("balance").toString(), true)};
    }
    return new before::WidgetList(
        columns(), cells, [](int) {}, nullptr);
}

using Maker = QWidget* (*)(const Rows&);

// Shows `w` at the screen's size and paints it into an image, as the first frame. The
// window is visible to Qt but not to the platform, so that every frame the cases measure is
// the one painted by the grab (no second paint into a backing store).
void showOffScreen(QWidget* w) {
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(kSize);
    w->show();
}

void showAndPaint(QWidget* w) {
    showOffScreen(w);
    const QImage frame = w->grab().toImage();
    benchmark::DoNotOptimize(frame.constBits());
}

void dispose(QWidget* w) {
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Build and paint -----------------------------------------------------------------------

void buildAndPaint(benchmark::State& state, Maker make) {
    const Rows rows = makeRows(0);
    for (auto _ : state) {
        QWidget* list = make(rows);
        showAndPaint(list);
        state.PauseTiming();
        dispose(list);
        state.ResumeTiming();
    }
}

void BM_BuildPaint_Painted(benchmark::State& state) {
    buildAndPaint(state, paintedList);
}
void BM_BuildPaint_WidgetPerCell(benchmark::State& state) {
    buildAndPaint(state, widgetList);
}

// ---- Reloads -------------------------------------------------------------------------------

// Live as it was: every notification starts a reload, shown or hidden, and the view is
// rebuilt from scratch.
class OldLive final : public QWidget {
public:
    OldLive(LocalDb& db, std::function<Rows()> load, Maker builder, QWidget* parent = nullptr)
        : QWidget(parent), m_load(std::move(load)), m_builder(builder),
          m_stack(new QStackedLayout(this)) {
        connect(&db, &LocalDb::changed, this, [this] { reload(); });
        reload();
    }
    void reload() {
        QWidget* view = m_builder(m_load());
        QWidget* old = m_view;
        m_view = view;
        m_stack->addWidget(view);
        m_stack->setCurrentWidget(view);
        if (old) {
            m_stack->removeWidget(old);
            old->deleteLater();
        }
    }

private:
    std::function<Rows()> m_load;
    Maker m_builder;
    QStackedLayout* m_stack;
    QWidget* m_view = nullptr;
};

struct Counter {
    int loads = 0;
    int salt = 0;
    Rows next() {
        ++loads;
        return makeRows(++salt);
    }
};

struct Db {
    QTemporaryDir dir;
    std::unique_ptr<LocalDb> db = LocalDb::openAt(dir.filePath("bench.db"));
};

QWidget* newLive(LocalDb& db, Counter& counter, bool painted, QWidget* parent = nullptr) {
    if (!painted)
        return new OldLive(
            db, [&counter] { return counter.next(); }, widgetList, parent);
    return new kit::Live<Rows>(
        db, [&counter](const QVariantList&) -> QCoro::Task<Rows> { co_return counter.next(); },
        [](const Rows& rows) { return paintedList(rows); }, {}, parent);
}

// One change: the notification, the reload, the frame that shows it, the old view freed.
void change(LocalDb& db, QWidget* screen) {
    db.touch();
    QCoreApplication::processEvents();
    const QImage frame = screen->grab().toImage();
    benchmark::DoNotOptimize(frame.constBits());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void reloadAfterChange(benchmark::State& state, bool painted) {
    Db db;
    Counter counter;
    QWidget* live = newLive(*db.db, counter, painted);
    showAndPaint(live);
    QCoreApplication::processEvents();
    for (auto _ : state)
        change(*db.db, live);
    dispose(live);
}

void BM_Reload_Painted(benchmark::State& state) {
    reloadAfterChange(state, true);
}
void BM_Reload_WidgetPerCell(benchmark::State& state) {
    reloadAfterChange(state, false);
}

// Ten modules visited, the last one on screen: one change reloads only the visible one.
void tenModules(benchmark::State& state, bool painted) {
    Db db;
    Counter counter;
    auto* shell = new QStackedWidget;
    for (int m = 0; m < kModules; ++m)
        shell->addWidget(newLive(*db.db, counter, painted, shell));
    showOffScreen(shell);
    for (int m = 0; m < kModules; ++m) {
        shell->setCurrentIndex(m);
        QCoreApplication::processEvents();
    }
    const int before = counter.loads;
    for (auto _ : state)
        change(*db.db, shell);
    state.counters["reloads_per_change"] =
        double(counter.loads - before) /
        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    dispose(shell);
}

void BM_TenModules_Painted(benchmark::State& state) {
    tenModules(state, true);
}
void BM_TenModules_WidgetPerCell(benchmark::State& state) {
    tenModules(state, false);
}

// ---- Reporting -----------------------------------------------------------------------------

void summary(const char* what, const std::string& painted, const std::string& widgets) {
    const double a = bench::figures().median[painted];
    const double b = bench::figures().median[widgets];
    if (a <= 0 || b <= 0) return;
    // On a shared machine the wall time includes waiting for a processor; the processor
    // time is printed beside it.
    const double ac = bench::figures().medianCpu[painted];
    const double bc = bench::figures().medianCpu[widgets];
    std::printf("%-30s painted %7.2f ms (%s 16 ms; processor %.2f ms), widget per cell %7.2f ms "
                "(processor %.2f ms), %.1fx faster\n",
                what, a, a <= 16.0 ? "within" : "over", ac, b, bc, b / a);
}

} // namespace

#define LIST_CASE(fn, reps)                                                                        \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps); })

LIST_CASE(BM_BuildPaint_Painted, 30);
LIST_CASE(BM_BuildPaint_WidgetPerCell, 10);
LIST_CASE(BM_Reload_Painted, 30);
LIST_CASE(BM_Reload_WidgetPerCell, 10);
LIST_CASE(BM_TenModules_Painted, 20);
LIST_CASE(BM_TenModules_WidgetPerCell, 5);

int main(int argc, char** argv) {
    const bench::UiApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nMedians (200 rows, 6 columns, %dx%d):\n", kSize.width(), kSize.height());
    summary("build and paint", "BM_BuildPaint_Painted", "BM_BuildPaint_WidgetPerCell");
    summary("one reload after a change", "BM_Reload_Painted", "BM_Reload_WidgetPerCell");
    summary("a change, ten modules visited", "BM_TenModules_Painted",
            "BM_TenModules_WidgetPerCell");
    return 0;
}
