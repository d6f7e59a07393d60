// The dental chart's two costs: the model of a patient with 300 items (dentalModel, the look
// of every tooth with the look after the plan) against one plain pass reading the same rows'
// fields, and painting Flat with all 52 teeth of the mixed view (faces, missing teeth,
// condition dots, selection; first from nothing, then again with the teeth's pictures kept)
// against painting 52 plain boxes with their numbers. Times per
// operation: median, min and max over the repetitions; the target for a paint is 16 ms.
//   QT_QPA_PLATFORM=offscreen bench_dental
#include "clinic/core/dental/dental_model.h"
#include "clinic/ui/dental/flat.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include "../support/medians.h"
#include "../support/ui_app.h"
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kItems = 300;

// 300 items over the 52 teeth of the mixed view, in every status, many on faces.
Rows makeItems() {
    static const char* const codes[] = {"caries",  "filling", "crown",  "rct",      "missing",
                                        "implant", "sealant", "bridge", "fracture", "extraction"};
    static const char* const statuses[] = {"existing", "done", "planned"};
    static const char* const faces[] = {"O", "MO", "OD", "MOD", "B", ""};
    QList<int> teeth;
    for (const auto& row : dental::viewRows(QStringLiteral("mixed")))
        teeth << row;
    Rows items;
    for (int k = 0; k < kItems; ++k)
        items << Row{{"id", QStringLiteral("i%1").arg(k, 4, 10, QLatin1Char('0'))},
                     {"tooth", teeth.at((k * 7) % teeth.size())},
                     {"code", QLatin1String(codes[k % 10])},
                     {"status", QLatin1String(statuses[(k / 10) % 3])},
                     {"surfaces", QLatin1String(faces[k % 6])},
                     {"created_at",
                      QStringLiteral("2026-01-01 10:%1:00").arg(k % 60, 2, 10, QLatin1Char('0'))}};
    return items;
}

void BM_DentalModel300(benchmark::State& state) {
    const Rows items = makeItems();
    for (auto _ : state) {
        const QJsonObject model = dental::dentalModel(items);
        benchmark::DoNotOptimize(model.size());
    }
}

// The floor any model pays: reading each row's tooth, code, status and faces once.
void BM_ReadFields300(benchmark::State& state) {
    const Rows items = makeItems();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const Row& r : items) {
            sum += dental::toothOf(r);
            sum += util::s(r.value(QStringLiteral("code"))).size();
            sum += util::s(r.value(QStringLiteral("status"))).size();
            sum += util::s(r.value(QStringLiteral("surfaces"))).size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

QImage canvas() {
    QImage image(Flat::naturalWidth(), 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void BM_PaintFlat52(benchmark::State& state) {
    Flat flat;
    flat.setView(QStringLiteral("mixed"));
    flat.setItems(makeItems());
    flat.setSelection({16, 55, 36}, {{16, QStringLiteral("MO")}});
    QImage image = canvas();
    for (auto _ : state) {
        flat.dropPictures();
        QPainter p(&image);
        flat.paintChart(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A repaint with nothing of the teeth changed (hover, a toast over the chart, scrolling):
// every tooth from its picture.
void BM_RepaintFlat52(benchmark::State& state) {
    Flat flat;
    flat.setView(QStringLiteral("mixed"));
    flat.setItems(makeItems());
    flat.setSelection({16, 55, 36}, {{16, QStringLiteral("MO")}});
    QImage image = canvas();
    {
        QPainter warm(&image);
        flat.paintChart(warm);
    }
    for (auto _ : state) {
        QPainter p(&image);
        flat.paintChart(p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 52 rounded boxes with their numbers at the same places: the least a chart of labelled
// teeth costs to paint.
void BM_PaintPlainBoxes52(benchmark::State& state) {
    Flat flat;
    flat.setView(QStringLiteral("mixed"));
    flat.resize(Flat::naturalWidth(), flat.naturalHeight());
    QList<QPair<int, QRectF>> boxes;
    for (const int t : flat.teeth())
        boxes << qMakePair(t, flat.toothRect(t));
    const QFont font = theme::font(theme::Type::Caption, theme::Weight::Bold);
    QImage image = canvas();
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        for (const auto& [tooth, r] : boxes) {
            p.setPen(QPen(theme::line, 1));
            p.setBrush(theme::white);
            p.drawRoundedRect(r, 8, 8);
            p.setPen(theme::muted);
            p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, QString::number(tooth));
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void summary(const char* what, const std::string& mine, const std::string& base,
             const char* baseName) {
    const double a = bench::figures().median[mine];
    const double b = bench::figures().median[base];
    if (a <= 0 || b <= 0) return;
    std::printf("%-22s %9.4f ms, %s %9.4f ms, ratio %.2f\n", what, a, baseName, b, a / b);
}

} // namespace

#define DENTAL_CASE(fn, iters, reps)                                                               \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps, iters); })

DENTAL_CASE(BM_DentalModel300, 50, 15);
DENTAL_CASE(BM_ReadFields300, 50, 15);
DENTAL_CASE(BM_PaintFlat52, 20, 15);
DENTAL_CASE(BM_RepaintFlat52, 20, 15);
DENTAL_CASE(BM_PaintPlainBoxes52, 20, 15);

int main(int argc, char** argv) {
    const bench::UiApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nMedians (%d items; 52 teeth of the mixed view, paint target 16 ms):\n", kItems);
    summary("dentalModel", "BM_DentalModel300", "BM_ReadFields300", "reading the fields");
    summary("paint Flat", "BM_PaintFlat52", "BM_PaintPlainBoxes52", "52 plain boxes");
    summary("repaint Flat", "BM_RepaintFlat52", "BM_PaintPlainBoxes52", "52 plain boxes");
    return 0;
}
