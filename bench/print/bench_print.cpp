// Printed invoices: producing the A4 PDF of a stored invoice of 20 lines (read from the
// database, laid out with the shaped Arabic text and its text layer, written as PDF), and of
// 60 lines over several sheets. The baseline in the same run is the PDF writer alone: the
// same texts drawn on one A4 page with plain drawText, no layout and no text layer. Times
// are per document: median, min and max over the repetitions; the aim is 100 ms for 20
// lines.
//
// Print jobs: an A5 prescription and the A4 invoice of 20 lines sent to a CUPS queue, timed
// until the scheduler has the whole job, against building the same PDF in the same run (the
// aim: a job within twice its PDF). The way jobs were sent before, each page painted on the
// printer as a 1200 dpi picture (Qt's print engine then writes those pictures into the job it
// hands to CUPS), is timed beside them as a reference, written to a file. The job cases need
// a CUPS queue: run tests/ui/cups_pdf_queue.sh once (it makes "QuorvelPDF"), or name another
// queue in QUORVEL_BENCH_QUEUE; without one they are skipped.
//   QT_QPA_PLATFORM=offscreen bench_print
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/print/clinic_print.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/print/fonts.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/print/desk_print.h"
#include "desk/ui/theme/desk_theme.h"

#include "../support/medians.h"
#include "../support/ui_app.h"
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

const QString kA4 = QStringLiteral("a4");

// Writes need a linked workstation and a member who may make them.
void signIn(Desk& desk) {
    const QJsonObject member{{"id", 41}, {"name", QStringLiteral("سارة")}, {"role", "owner"}};
    DeskProbe::workspace(desk, QJsonObject{{"id", 7}, {"name", QStringLiteral("عيادة")}}, {member});
    DeskProbe::stage(desk, Stage::ready, member);
    desk.db().setWorkspaceId(7);
}

// A clinic with one invoice of `lines` lines; kept for the whole run.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QString invoice;

    explicit Fixture(int lines) : desk(Desk::bootAt(clinicProduct(), dir.path())) {
        signIn(*desk);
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

// A visit with a prescription of five drugs; kept for the whole run.
struct RxFixture {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QString visit;

    RxFixture() : desk(Desk::bootAt(clinicProduct(), dir.path())) {
        signIn(*desk);
        clinic = std::make_unique<Clinic>(*desk);
        const QString patient = clinic->savePatient(
            {{"name", QStringLiteral("ريم حداد")}, {"birth_date", QStringLiteral("1990-03-02")}});
        visit = clinic->startVisit(patient);
        Rows lines;
        for (int k = 0; k < 5; ++k)
            lines << Row{{"name", QStringLiteral("Amoxicillin %1 mg").arg(250 * (k + 1))},
                         {"dose", QStringLiteral("حبة واحدة")},
                         {"frequency", QStringLiteral("ثلاث مرات يومياً")},
                         {"duration", QStringLiteral("7 أيام")},
                         {"instructions", QStringLiteral("بعد الطعام مع كأس ماء")}};
        clinic->prescribe(*clinic->db().find(QStringLiteral("cl_visits"), visit), lines,
                          QStringLiteral("راحة وسوائل"));
    }
};
std::unique_ptr<RxFixture> g_rx;

// The CUPS queue of the job cases, empty when there is none.
QString jobQueue() {
    static const QString queue = [] {
        QString q = qEnvironmentVariable("QUORVEL_BENCH_QUEUE", QStringLiteral("QuorvelPDF"));
        return QPrinterInfo::printerInfo(q).isNull() ? QString() : q;
    }();
    return queue;
}

// The former way to a printer: every page drawn as a picture at 1200 dpi. Answers the bytes
// the print engine wrote.
qint64 rasterJob(const QByteArray& pdf, const QString& file) {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    const QSizeF points = document.pagePointSize(0);
    printer.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer.setFullPage(true);
    QPainter painter(&printer);
    const QRect target = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) printer.newPage();
        painter.drawImage(target, document.render(page, target.size()));
    }
    painter.end();
    return QFile(file).size();
}

QByteArray prescription() {
    return prescriptionPdf(*g_rx->clinic, g_rx->visit);
}
QByteArray invoice20() {
    return invoicePdf(*fixture(20).clinic, fixture(20).invoice, kA4);
}

void pdfOnly(benchmark::State& state, QByteArray (*build)()) {
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = build();
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}

void printJob(benchmark::State& state, QByteArray (*build)()) {
    if (jobQueue().isEmpty()) {
        state.SkipWithError("no CUPS queue (run tests/ui/cups_pdf_queue.sh)");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = build();
        bytes = pdf.size();
        if (!DeskPrint::printDirect(pdf, jobQueue(), QStringLiteral("bench")))
            state.SkipWithError("the queue refused the job");
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}

void oldJob(benchmark::State& state, QByteArray (*build)()) {
    QTemporaryDir dir;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = build();
        bytes = rasterJob(pdf, dir.filePath(QStringLiteral("job.pdf")));
    }
    state.counters["kB"] = double(bytes) / 1024.0;
}

void BM_PrescriptionPdf_A5(benchmark::State& s) {
    pdfOnly(s, prescription);
}
void BM_PrescriptionJob_A5(benchmark::State& s) {
    printJob(s, prescription);
}
void BM_PrescriptionOldJob_A5(benchmark::State& s) {
    oldJob(s, prescription);
}
void BM_InvoicePdf20_A4(benchmark::State& s) {
    pdfOnly(s, invoice20);
}
void BM_InvoiceJob20_A4(benchmark::State& s) {
    printJob(s, invoice20);
}
void BM_InvoiceOldJob20_A4(benchmark::State& s) {
    oldJob(s, invoice20);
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

void job(const char* what, const std::string& name, const std::string& pdf,
         const std::string& old) {
    const auto& f = bench::figures();
    const double j = f.median.count(name) ? f.median.at(name) : 0;
    const double p = f.median.count(pdf) ? f.median.at(pdf) : 0;
    const double o = f.median.count(old) ? f.median.at(old) : 0;
    if (p <= 0) return;
    if (j > 0)
        std::printf("%-22s job median %7.2f ms (min %.2f, max %.2f), %.2fx its PDF (%.2f ms, "
                    "%.0f kB); the picture job took %.0f ms and %.0f kB\n",
                    what, j, f.min.at(name), f.max.at(name), j / p, p, f.counters.at(pdf).at("kB"),
                    o, o > 0 ? f.counters.at(old).at("kB") : 0.0);
    else
        std::printf("%-22s no CUPS queue; its PDF %.2f ms; the picture job %.0f ms\n", what, p, o);
}

} // namespace

#define PRINT_CASE(fn, reps)                                                                       \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps); })

PRINT_CASE(BM_PlainWriter20_A4, 30);
PRINT_CASE(BM_Invoice20_A4, 30);
PRINT_CASE(BM_Invoice60_A4, 15);
PRINT_CASE(BM_PrescriptionPdf_A5, 20);
PRINT_CASE(BM_PrescriptionJob_A5, 20);
PRINT_CASE(BM_PrescriptionOldJob_A5, 3);
PRINT_CASE(BM_InvoicePdf20_A4, 20);
PRINT_CASE(BM_InvoiceJob20_A4, 20);
PRINT_CASE(BM_InvoiceOldJob20_A4, 3);

int main(int argc, char** argv) {
    const bench::UiApp app(argc, argv);
    fonts::load();
    // The first document loads the fonts; the cases measure documents after it.
    (void)invoicePdf(*fixture(20).clinic, fixture(20).invoice, kA4);
    g_rx = std::make_unique<RxFixture>();
    benchmark::Initialize(&argc, argv);
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nA4 invoice PDF, medians over the repetitions:\n");
    line("20 lines, one sheet", "BM_Invoice20_A4", "BM_PlainWriter20_A4", 100);
    line("60 lines, four sheets", "BM_Invoice60_A4", "BM_PlainWriter20_A4", 400);
    std::printf("\nPrint jobs (aim: within 2x the PDF of the same document):\n");
    job("A5 prescription", "BM_PrescriptionJob_A5", "BM_PrescriptionPdf_A5",
        "BM_PrescriptionOldJob_A5");
    job("A4 invoice, 20 lines", "BM_InvoiceJob20_A4", "BM_InvoicePdf20_A4",
        "BM_InvoiceOldJob20_A4");
    std::fflush(stdout);
    g_fixtures.clear();
    g_rx.reset();
    return 0;
}
