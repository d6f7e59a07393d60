// The agenda's day grid with 60 appointments: laying the day out (blocks, lanes, time range)
// against reading the rows' two times alone, and building and painting the whole grid into
// an image against the same day built as one widget per block (a card with two labels for
// each appointment and a label for each time), as a grid of widgets would be. Times per
// operation: median, min and max over the repetitions; the target is 16 ms (one frame).
//   QT_QPA_PLATFORM=offscreen bench_day_grid
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/agenda/day_grid.h"
#include "clinic/ui/agenda/day_layout.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/card.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include "../support/medians.h"
#include "../support/ui_app.h"
#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kAppointments = 60;
const QSize kSize(1126, 700);
const QDate kDay(2030, 3, 4);

// 60 appointments from 08:00 to 19:30 of 10 to 45 minutes, every third overlapping the one
// before, in every status.
Rows makeRows() {
    static const QStringList statuses{"booked", "arrived", "in_room", "done", "no_show", "booked"};
    Rows rows;
    int minute = 8 * 60;
    for (int k = 0; k < kAppointments; ++k) {
        const int length = 10 + (k * 7) % 36;
        const QDateTime start(kDay, QTime(minute / 60, minute % 60));
        rows << Row{{"id", QStringLiteral("a%1").arg(k)},
                    {"status", statuses.at(k % statuses.size())},
                    {"starts_at", Clinic::_utc(start)},
                    {"ends_at", Clinic::_utc(start.addSecs(length * 60))},
                    {"patient", QStringLiteral("مريض رقم %1 الحلبي").arg(k)},
                    {"service", k % 2 ? QStringLiteral("معاينة") : QString()},
                    {"source", k % 9 == 0 ? "online" : "phone"}};
        minute += k % 3 == 2 ? 5 : 13;
    }
    return rows;
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk = Desk::bootAt(clinicProduct(), dir.path());
    std::unique_ptr<Clinic> clinic;
    World() {
        DeskProbe::workspace(*desk, QJsonObject{{"id", 1}, {"name", "bench"}}, {});
        clinic = std::make_unique<Clinic>(*desk);
    }
};

World& world() {
    static World w;
    return w;
}

// ---- Layout --------------------------------------------------------------------------------

void BM_Layout(benchmark::State& state) {
    const Rows rows = makeRows();
    for (auto _ : state) {
        const agenda::DayLayout layout = agenda::layoutDay(rows, {600, 1080}, 15);
        benchmark::DoNotOptimize(layout.blocks.data());
    }
}

// The floor any layout pays: reading each row's start and end.
void BM_Layout_ReadTimesOnly(benchmark::State& state) {
    const Rows rows = makeRows();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const Row& r : rows) {
            sum += util::parseUtc(r.value("starts_at"))->toSecsSinceEpoch();
            sum += util::parseUtc(r.value("ends_at"))->toSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// ---- Build and paint -----------------------------------------------------------------------

void showAndPaint(QWidget* w) {
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->resize(kSize);
    w->show();
    const QImage frame = w->grab().toImage();
    benchmark::DoNotOptimize(frame.constBits());
}

void dispose(QWidget* w) {
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The day as child widgets: a time label per row and a card with two labels per block,
// placed by the same layout.
QWidget* widgetGrid(const Rows& rows) {
    const agenda::DayLayout layout = agenda::layoutDay(rows, {600, 1080}, 15);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setMinimumHeight(layout.contentHeight());
    const int width = kSize.width() - 20 - agenda::kTimeColumn;
    for (int r = 0; r < layout.rows(); ++r) {
        const int m = layout.rowStart(r);
        auto* time = kit::label(
            QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar('0')).arg(m % 60, 2, 10, QChar('0')),
            theme::ts(12, 500), theme::faint, false, content);
        time->setGeometry(width, r * agenda::kRowHeight, agenda::kTimeColumn, 20);
    }
    for (const agenda::Block& b : layout.blocks) {
        auto* card = new kit::Card(content, theme::Radius::Chip);
        card->setGround(theme::soft);
        card->setGeometry(agenda::blockRect(layout, b, width, true).toRect());
        auto* col = new QVBoxLayout(card);
        col->setContentsMargins(8, 3, 8, 3);
        col->setSpacing(0);
        col->addWidget(
            kit::label(b.row.value("patient").toString(), theme::ts(13, 700), theme::ink));
        col->addWidget(
            kit::label(b.row.value("service").toString(), theme::ts(12, 500), theme::muted));
    }
    scroll->setWidget(content);
    return scroll;
}

void BM_BuildPaint_Painted(benchmark::State& state) {
    const Rows rows = makeRows();
    for (auto _ : state) {
        auto* grid = new DayGrid(*world().clinic, kDay, rows);
        showAndPaint(grid);
        state.PauseTiming();
        dispose(grid);
        state.ResumeTiming();
    }
}

void BM_BuildPaint_WidgetPerBlock(benchmark::State& state) {
    const Rows rows = makeRows();
    for (auto _ : state) {
        QWidget* grid = widgetGrid(rows);
        showAndPaint(grid);
        state.PauseTiming();
        dispose(grid);
        state.ResumeTiming();
    }
}

// One frame of an already shown grid (what a drag repaints on each move).
void BM_Repaint_Painted(benchmark::State& state) {
    auto* grid = new DayGrid(*world().clinic, kDay, makeRows());
    showAndPaint(grid);
    for (auto _ : state) {
        grid->canvas()->update();
        const QImage frame = grid->grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
    }
    dispose(grid);
}

// ---- Reporting -----------------------------------------------------------------------------

void summary(const char* what, const std::string& mine, const std::string& base,
             const char* baseName) {
    const double a = bench::figures().median[mine];
    const double b = bench::figures().median[base];
    if (a <= 0 || b <= 0) return;
    std::printf("%-26s %9.4f ms (%s 16 ms), %s %9.4f ms, ratio %.2f\n", what, a,
                a <= 16.0 ? "within" : "over", baseName, b, a / b);
}

} // namespace

#define GRID_CASE(fn, iters, reps)                                                                 \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps, iters); })

GRID_CASE(BM_Layout, 200, 15);
GRID_CASE(BM_Layout_ReadTimesOnly, 200, 15);
GRID_CASE(BM_BuildPaint_Painted, 1, 20);
GRID_CASE(BM_BuildPaint_WidgetPerBlock, 1, 20);
GRID_CASE(BM_Repaint_Painted, 5, 15);

int main(int argc, char** argv) {
    const bench::UiApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nMedians (%d appointments, %dx%d):\n", kAppointments, kSize.width(),
                kSize.height());
    summary("layout", "BM_Layout", "BM_Layout_ReadTimesOnly", "reading the times");
    summary("build and paint", "BM_BuildPaint_Painted", "BM_BuildPaint_WidgetPerBlock",
            "widget per block");
    summary("one frame (drag)", "BM_Repaint_Painted", "BM_BuildPaint_Painted", "build and paint");
    return 0;
}
