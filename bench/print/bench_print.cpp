// Printed invoices: producing the A4 PDF of a stored invoice of 20 lines (read from the
// database, laid out with the shaped Arabic text and its text layer, written as PDF), and of
// 60 lines over several sheets. The baseline in the same run is the PDF writer alone: the
// same texts drawn on one A4 page with plain drawText, no layout and no text layer. Times
// are per document: median, min and max over the repetitions; the aim is 100 ms for 20
// lines.
//   QT_QPA_PLATFORM=offscreen bench_print
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/print/fonts.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include "../support/medians.h"
#include <QApplication>
#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const QString kA4 = QStringLiteral("a4");

// A clinic with one invoice of `lines` lines; kept for the whole run.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QString invoice;

    explicit Fixture(int lines) : desk(Desk::bootAt(clinicProduct(), dir.path())) {
        clinic = std::make_unique<Clinic>(*desk);
        const QString patient = clinic->savePatient({{"name", QStringLiteral("سامر خليل العلي")}});
        static const QStringList names{
            QStringLiteral("معاينة أولى"), QStringLiteral("تنظيف الأسنان"),
            QStringLiteral("حشوة تجميلية"), QStringLiteral("صورة شعاعية"),
            QStringLiteral("تحليل دم شامل")};
        Rows rows;
        for (int k = 0; k < lines; ++k)
            rows << Row{{"name", names.at(k % names.size()) + QStringLiteral(" %1").arg(k + 1)},
                        {"qty", 1 + k % 3},
                        {"price", 1500 + 250 * k}};
        invoice = clinic->charge(patient, rows, QStringLiteral("cash"), 10000.0, {}, {}, 500);
    }
};

// The fixtures, released before the application ends (a Desk outliving it fails on exit).
std::map<int, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixture(int lines) {
    auto& f = g_fixtures[lines];
    if (!f) f = std::make_unique<Fixture>(lines);
    return *f;
}

void invoice(benchmark::State& state, int lines) {
    Fixture& f = fixture(lines);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = invoicePdf(*f.clinic, f.invoice, kA4);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}

void BM_Invoice20_A4(benchmark::State& state) {
    invoice(state, 20);
}
void BM_Invoice60_A4(benchmark::State& state) {
    invoice(state, 60);
}

// The writer alone: the invoice's texts drawn one per row on one A4 page.
void BM_PlainWriter20_A4(benchmark::State& state) {
    QStringList texts;
    for (int k = 0; k < 20; ++k)
        texts << QStringLiteral("تنظيف الأسنان %1").arg(k + 1) << QStringLiteral("2 × 1,750")
              << QStringLiteral("3,500");
    const QSizeF page = DeskPrint::pageSize(kA4);
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QPdfWriter writer(&out);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter p(&writer);
        QFont font(fonts::text);
        font.setPointSizeF(10.5);
        p.setFont(font);
        p.setLayoutDirection(Qt::RightToLeft);
        qreal y = 57;
        for (const QString& t : texts) {
            p.drawText(QRectF(57, y, page.width() - 114, 20), Qt::AlignRight, t);
            y += 12;
        }
        p.end();
        benchmark::DoNotOptimize(bytes.data());
    }
}

// ---- Reporting -----------------------------------------------------------------------------

void line(const char* what, const std::string& name, const std::string& baseline, double aim) {
    const double a = bench::figures().median[name];
    const double b = bench::figures().median[baseline];
    if (a <= 0 || b <= 0) return;
    // On a shared machine the wall time includes waiting for a processor; the processor
    // time is printed beside it.
    std::printf("%-26s median %7.2f ms (min %.2f, max %.2f; %s %.0f ms; processor %.2f ms), "
                "%.1fx the bare writer (%.2f ms, processor %.2f ms)\n",
                what, a, bench::figures().min[name], bench::figures().max[name],
                a <= aim ? "within" : "over", aim, bench::figures().medianCpu[name], a / b, b,
                bench::figures().medianCpu[baseline]);
}

} // namespace

#define PRINT_CASE(fn, reps)                                                                       \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps); })

PRINT_CASE(BM_PlainWriter20_A4, 30);
PRINT_CASE(BM_Invoice20_A4, 30);
PRINT_CASE(BM_Invoice60_A4, 15);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    theme::applyDeskTheme(app);
    fonts::load();
    // The first document loads the fonts; the cases measure documents after it.
    (void)invoicePdf(*fixture(20).clinic, fixture(20).invoice, kA4);
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nA4 invoice PDF, medians over the repetitions:\n");
    line("20 lines, one sheet", "BM_Invoice20_A4", "BM_PlainWriter20_A4", 100);
    line("60 lines, four sheets", "BM_Invoice60_A4", "BM_PlainWriter20_A4", 400);
    std::fflush(stdout);
    g_fixtures.clear();
    return 0;
}
