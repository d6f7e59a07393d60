// A patient's file with a long history: 300 invoices, 300 payments and 100 visits. Cases:
// reading the file (the four queries and the merge of the account, the baseline of the run);
// the doctor's whole screen drawn again after one database change (read, build, paint); and
// the account's 600 rows as the screen's one painted list against the same rows built as one
// widget per row. Times are per operation: median, min and max over the repetitions; the
// target is 16 ms (one frame).
//   QT_QPA_PLATFORM=offscreen bench_patient_file
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/read/patient_file.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/ui/patients/patient_screen.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/money.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/kit/entry_list.h"
#include "desk/ui/kit/icon.h"
#include "desk/ui/kit/label.h"
#include "desk/ui/theme/desk_theme.h"
#include "desk/ui/theme/palette.h"
#include "desk/ui/theme/text_style.h"

#include "../support/medians.h"
#include "../support/ui_app.h"
#include <QApplication>
#include <QHBoxLayout>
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

// Invoices and payments together make the 600 account rows; visits are not part of that list.
constexpr int kInvoices = 300;
constexpr int kPayments = 300;
constexpr int kVisits = 100;
const QSize kSize(1126, 760);

// A workspace built locally, with no server. Members are destroyed in reverse order: the clinic
// before the desk it refers to, and the desk before its directory.
struct Clinic1 {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk = Desk::bootAt(clinicProduct(), dir.path());
    std::unique_ptr<Clinic> clinic;
    QString patient;

    Clinic1() {
        const QJsonObject owner{{"id", 1}, {"name", "د. سامر"}, {"role", "owner"}};
        // The workspace and the ready stage are set directly through the probe, before the clinic
        // is created and the first patient saved.
        DeskProbe::workspace(*desk, QJsonObject{{"id", 1}, {"name", "عيادة"}, {"slug", "demo"}},
                             {owner});
        DeskProbe::stage(*desk, Stage::ready, owner);
        clinic = std::make_unique<Clinic>(*desk);
        patient = clinic->savePatient({{"name", QStringLiteral("ليلى حداد")},
                                       {"allergies", QStringLiteral("البنسلين")},
                                       {"conditions", QStringLiteral("سكري")}});
        LocalDb& db = clinic->db();
        // All 700 rows go in through one transaction, which each insert receives.
        db.tx([&](LocalDb::Tx& tx) {
            // Every third invoice is part paid: k = 0 pays 10000 of 25000 and leaves 15000 open,
            // so 100 of the 300 show an unpaid line. Dates cycle through months and days up to 28,
            // valid in any month: k = 13 gives 2025-02-14.
            for (int k = 0; k < kInvoices; ++k)
                db.insert("cl_invoices",
                          {{"patient_id", patient},
                           {"number", k + 1},
                           {"total", 25000},
                           {"paid", k % 3 ? 25000 : 10000},
                           {"issued_at", QStringLiteral("2025-%1-%2 10:00:00")
                                             .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                                             .arg(1 + k % 28, 2, 10, QLatin1Char('0'))}},
                          &tx);
            // Payment k falls on the same day as invoice k, by the same formula, so the merged
            // account has both kinds on the same dates.
            for (int k = 0; k < kPayments; ++k)
                db.insert("cl_payments",
                          {{"patient_id", patient},
                           {"amount", 5000},
                           {"method", "cash"},
                           {"paid_on", QStringLiteral("2025-%1-%2")
                                           .arg(1 + k % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + k % 28, 2, 10, QLatin1Char('0'))}},
                          &tx);
            // Minutes wrap at 60, so visits 60 to 99 repeat the start times of visits 0 to 39.
            for (int k = 0; k < kVisits; ++k)
                db.insert(
                    "cl_visits",
                    {{"patient_id", patient},
                     {"status", "done"},
                     {"diagnosis", QStringLiteral("نخر عميق")},
                     {"vitals", R"({"bp_sys":120,"bp_dia":80,"pulse":72})"},
                     {"started_at",
                      QStringLiteral("2025-01-01 09:%1:00").arg(k % 60, 2, 10, QLatin1Char('0'))}},
                    &tx);
        });
    }
};

void showOffScreen(QWidget* w) {
    w->resize(kSize);
    w->show();
    // Lets the events queued by showing the widget run before the caller paints it.
    QCoreApplication::processEvents();
}

// Grabbing renders the widget at once, without waiting for a paint event; the image is handed to
// the benchmark library so that the work is not optimised away.
void paint(QWidget* w) {
    const QImage frame = w->grab().toImage();
    benchmark::DoNotOptimize(frame.constBits());
}

void dispose(QWidget* w) {
    delete w;
    // Objects released with deleteLater are not freed by a plain processEvents call here, so their
    // deletion is forced; otherwise they would pile up over the repetitions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The account's rows as the screen shows them.
QList<kit::Entry> accountEntries(const PatientFile& file) {
    QList<kit::Entry> entries;
    for (const Row& r : file.account) {
        kit::Entry e;
        // Any kind other than invoice is shown as a payment.
        const bool invoice = util::s(r.value("kind")) == QLatin1String("invoice");
        e.icon = invoice ? QStringLiteral("receipt") : QStringLiteral("payments");
        e.iconColor = invoice ? theme::ink : theme::success;
        e.title = invoice ? QStringLiteral("فاتورة رقم ") + util::s(r.value("number"))
                          : QStringLiteral("دفعة نقداً");
        e.sub = util::s(r.value("date"));
        e.amount = Money::fmt(r.value("amount"));
        e.amountColor = e.iconColor;
        const double unpaid = util::n(r.value("amount")) - util::n(r.value("paid"));
        // The small margin keeps a rounding remainder from showing as debt. With 25000 billed and
        // 10000 paid, the second line shows 15000; a fully paid invoice has none.
        if (invoice && unpaid > 0.001)
            e.amountSub = QStringLiteral("غير مدفوع ") + Money::fmt(unpaid);
        e.tappable = invoice;
        entries << e;
    }
    return entries;
}

// The baseline of the account list: one widget per row with its glyph and labels.
QWidget* widgetRows(const QList<kit::Entry>& entries) {
    // Every row and label hangs from this box, so deleting it frees them all. A row costs one icon
    // and three labels, plus a fourth label where an amount is unpaid.
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setSpacing(0);
    for (const kit::Entry& e : entries) {
        auto* row = new QWidget(box);
        row->setMinimumHeight(58);
        auto* line = new QHBoxLayout(row);
        line->addWidget(new kit::IconLabel(e.icon, e.iconColor, 20, row));
        auto* texts = new QVBoxLayout;
        texts->addWidget(kit::label(e.title, theme::ts(14, 500), theme::ink, false, row));
        texts->addWidget(kit::label(e.sub, theme::ts(12), theme::faint, false, row));
        line->addLayout(texts, 1);
        auto* amounts = new QVBoxLayout;
        amounts->addWidget(kit::label(e.amount, theme::ts(14, 600), e.amountColor, false, row));
        if (!e.amountSub.isEmpty())
            amounts->addWidget(
                kit::label(e.amountSub, theme::ts(12, 500), theme::warning, false, row));
        line->addLayout(amounts);
        col->addWidget(row);
    }
    return box;
}

// The scroll area takes ownership of the inner widget, so the caller disposes of the outer one
// only. Both account cases use it, which keeps their surroundings equal.
QWidget* scrolled(QWidget* inner) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    return scroll;
}

// Made in main, after the application, and freed before it.
Clinic1* g_clinic = nullptr;

// Valid only while main holds the clinic, from before the benchmarks run until they end; the
// pointer is not checked.
Clinic1& fixture() {
    return *g_clinic;
}

void BM_ReadFile(benchmark::State& state) {
    Clinic1& c = fixture();
    for (auto _ : state) {
        const PatientFile file = loadPatientFile(*c.clinic, c.patient);
        benchmark::DoNotOptimize(file.account.size());
    }
}

// One change while the file is on screen: the notification, the read, the new page, the frame.
void BM_ScreenAfterChange(benchmark::State& state) {
    Clinic1& c = fixture();
    // The screen is built, shown and painted once before the loop, so its first load is not timed.
    auto* screen = new PatientScreen(*c.clinic, c.patient);
    showOffScreen(screen);
    paint(screen);
    for (auto _ : state) {
        // Signals a change without writing a row, so each repetition reads the same data.
        c.clinic->db().touch();
        QCoreApplication::processEvents();
        paint(screen);
        // The replaced page is freed inside the timed loop, so its cost belongs to the figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    dispose(screen);
}

void account(benchmark::State& state, bool painted) {
    Clinic1& c = fixture();
    // Reading and formatting happen once, outside the loop, and both variants get the same
    // entries. What is timed is building, showing, painting and freeing.
    const QList<kit::Entry> entries = accountEntries(loadPatientFile(*c.clinic, c.patient));
    for (auto _ : state) {
        QWidget* w = scrolled(painted ? new kit::EntryList(entries) : widgetRows(entries));
        showOffScreen(w);
        paint(w);
        dispose(w);
    }
}

void BM_Account_Painted(benchmark::State& state) {
    account(state, true);
}
void BM_Account_WidgetPerRow(benchmark::State& state) {
    account(state, false);
}

} // namespace

// The repetition count is pasted into the lambda as a literal, so nothing has to be captured. The
// function names become the keys main looks up, so renaming a case means changing main too.
#define FILE_CASE(fn, reps)                                                                        \
    BENCHMARK(fn)->Apply([](benchmark::internal::Benchmark* b) { bench::repeated(b, reps); })

FILE_CASE(BM_ReadFile, 30);
FILE_CASE(BM_ScreenAfterChange, 20);
FILE_CASE(BM_Account_Painted, 20);
FILE_CASE(BM_Account_WidgetPerRow, 10);

int main(int argc, char** argv) {
    const bench::UiApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Built after the application and before any case runs, so filling the database is in no
    // measurement.
    auto clinic = std::make_unique<Clinic1>();
    g_clinic = clinic.get();
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The clinic goes once the last case has run; the figures below come from the reporter's store
    // and do not need it.
    g_clinic = nullptr;
    clinic.reset();
    const double read = bench::figures().median["BM_ReadFile"];
    const double screen = bench::figures().median["BM_ScreenAfterChange"];
    const double painted = bench::figures().median["BM_Account_Painted"];
    const double widgets = bench::figures().median["BM_Account_WidgetPerRow"];
    std::printf("\nMedians (%d invoices, %d payments, %d visits, %dx%d):\n", kInvoices, kPayments,
                kVisits, kSize.width(), kSize.height());
    // A ratio is printed only when both medians are above zero, which also protects the division.
    // A screen at 12 ms over a read of 4 ms prints 3.0x.
    if (read > 0 && screen > 0)
        std::printf("screen after a change %7.2f ms (%s 16 ms), %.1fx the read alone (%.2f ms)\n",
                    screen, screen <= 16.0 ? "within" : "over", screen / read, read);
    // Here the baseline is divided by the painted list: 40 ms against 5 ms prints 8.0x faster, and
    // a value below 1 means the painted list was slower.
    if (painted > 0 && widgets > 0)
        std::printf("account list: painted %7.2f ms, widget per row %7.2f ms, %.1fx faster\n",
                    painted, widgets, widgets / painted);
    return 0;
}
