// Drug suggestions of a prescription line on a catalogue of 20,000 presentations, against
// a baseline of the same run:
// - one keystroke's query (what a doctor types: growing prefixes of trade and generic names
//   in Latin and Arabic, Arabic typed without hamza, and texts that match nothing), through
//   the trigram index, against the plain LIKE scan over every row; p50, p95, min and max per
//   query in wall and processor time, after checking both give the same rows;
// - writing the catalogue as the pull does (INSERT OR REPLACE in one batch), with the
//   index's triggers in place against the bare table.
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/drug_suggest.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/drug_search.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

// Builds a made-up drug catalogue and a list of typed texts once, then times two ways of answering
// those texts and two ways of storing the catalogue. world() holds the database, the rows and the
// texts, but does not store the rows: main has to call write() first, or the queries would run on
// an empty table. The benchmark functions leave their figures in the g_ maps and vectors, which
// main reads after the run to print medians and ratios. Both sides of each comparison work on the
// same rows or texts, so their ratio holds within one run.
constexpr int kDrugs = 20'000;

const QStringList kLatin{"am",  "ox",  "ci",  "lin", "pa",  "ra",  "ce",  "ta",
                         "mol", "ibu", "pro", "fen", "aug", "men", "tin", "flu",
                         "con", "zol", "ven", "to",  "di",  "clo", "fe",  "nac",
                         "met", "for", "min", "ro",  "su",  "var", "az"};
// The parts starting with أ or إ are what give the later hamza replacement something to change. A
// part listed twice, such as لين, is drawn twice as often.
const QStringList kArabic{"أمو",  "كسي", "سيل",   "لين",   "با",    "را",  "سيتا", "مول",
                          "إيبو", "برو", "فين",   "أوج",   "منتين", "فلو", "كونا", "زول",
                          "فنتو", "لين", "ديكلو", "فيناك", "ميت",   "فور", "مين",  "روسو"};
const QStringList kForms{"أقراص", "كبسولات", "شراب", "حقن", "مرهم", "قطرة", "تحاميل", "بخاخ"};
const QStringList kMakers{"ابن حيان", "بركات",      "ألفا", "يونيفارما", "ديمان",
                          "أوبري",    "ابن الهيثم", "آسيا", "المتحدة",   "حماة فارما"};
const QStringList kStrengths{"250 mg", "500 mg", "1 g", "5 mg/ml", "100 mg", "20 mg", "2%"};

// The upper bound of bounded() is exclusive, so the index stays inside the list; the list must not
// be empty.
QString pick(const QStringList& from, QRandomGenerator& rng) {
    return from.at(int(rng.bounded(quint32(from.size()))));
}

// Joins between `from` and `to` random parts, both ends included: with 2 and 3, bounded(2) gives 0
// or 1, so n is 2 or 3. Since `from` is at least 1 in the calls here, the result is never empty.
QString word(const QStringList& parts, QRandomGenerator& rng, int from, int to) {
    QString w;
    const int n = from + int(rng.bounded(quint32(to - from + 1)));
    for (int k = 0; k < n; ++k)
        w += pick(parts, rng);
    return w;
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QList<QVariantList> entries;
    QStringList queries;
};

// Builds the fixture on the first call and returns the same object afterwards. It is never
// deleted, so references to its database, rows and texts stay good until the process ends.
World& world() {
    static World* w = [] {
        auto* w = new World;
        w->desk = std::make_unique<Desk>(clinicProduct(),
                                         LocalDb::openAt(QDir(w->dir.path()).filePath("b.db")));
        w->clinic = std::make_unique<Clinic>(*w->desk);
        // The fixed seed gives the same catalogue and texts on each run. Adding, removing or
        // moving a draw changes everything drawn after it, and so the figures can no longer be
        // compared with earlier ones.
        QRandomGenerator rng(20261214);
        QStringList names, generics;
        for (int k = 0; k < kDrugs; ++k) {
            // A third of the trade names are written in Arabic.
            QString name = k % 3 == 0 ? word(kArabic, rng, 2, 3) : word(kLatin, rng, 2, 4);
            if (k % 3) name[0] = name[0].toUpper();
            const QString generic = word(kLatin, rng, 3, 5);
            const QString form = pick(kForms, rng);
            const QString maker = pick(kMakers, rng);
            const QString barcode = QString::number(6'210'000'000'000LL + k);
            // The named fields from which DrugSearch derives the search and skey columns. Doing
            // this here keeps that work out of the timed catalogue writes.
            const QVariantMap entry{{"name", name},
                                    {"generic_name", generic},
                                    {"manufacturer", maker},
                                    {"form_label", form},
                                    {"barcode", barcode}};
            // Values are bound by position, so their order must match the column list in write()
            // and in BM_WriteCatalogueBare: id, name, generic_name, strength, form, form_label,
            // manufacturer, barcode, search, skey.
            w->entries.append({QStringLiteral("d%1").arg(k), name, generic, pick(kStrengths, rng),
                               "tab", form, maker, barcode, DrugSearch::searchOf(entry),
                               DrugSearch::skeyOf(entry)});
            names << name;
            generics << generic;
        }

        // What a doctor types, keystroke by keystroke from the second letter: trade and
        // generic names, Arabic names typed without hamza, and texts that match nothing.
        for (int k = 0; k < 60; ++k) {
            const int at = int(rng.bounded(quint32(kDrugs)));
            QString typed = k % 3 == 0 ? generics[at] : names[at];
            // Turns أ and إ into a bare alef. Latin texts pass through unchanged, so this matters
            // just for the picks that land on an Arabic trade name.
            if (k % 5 == 0)
                typed.replace(QChar(0x0623), QChar(0x0627)).replace(QChar(0x0625), QChar(0x0627));
            // A text of 6 letters adds five queries (2 to 6 letters), and one of 9 or more adds
            // eight. Prefixes shared by several names are kept as duplicates and weigh more in the
            // percentiles.
            for (int len = 2; len <= std::min<int>(typed.size(), 9); ++len)
                w->queries << typed.left(len);
        }
        for (const QString miss : {"zq", "zqx", "xyzw", "qq", "ظظ", "ظظظ", "wk", "jjj"})
            w->queries << miss;
        return w;
    }();
    return *w;
}

// One batch for the whole list, so the timing covers a single bulk write and not 20,000 separate
// ones. The ids repeat from call to call, which is why it is an INSERT OR REPLACE.
void write(LocalDb& db, const QList<QVariantList>& entries) {
    db.batch([&](LocalDb::Tx&) {
        db.execMany("INSERT OR REPLACE INTO drugs (id, name, generic_name, strength, form, "
                    "form_label, manufacturer, barcode, search, skey) VALUES "
                    "(?,?,?,?,?,?,?,?,?,?)",
                    entries);
    });
}

// Nearest-rank percentile, with no interpolation: for 20 values and p = 0.95, 0.95 * 19 + 0.5 =
// 18.55 is cut to index 18, the 19th smallest. With an even count the median is the upper of the
// two middle values. The vector is taken by value because it is sorted here; an empty one gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Counts the calling thread alone, so time spent waiting or in other threads is left out.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Figures {
    double p50 = 0, p95 = 0, min = 0, max = 0;
};
// name -> wall and processor figures per query, in ms.
std::map<std::string, std::pair<Figures, Figures>> g_query;
std::map<std::string, std::vector<double>> g_write; // name -> ms per catalogue write
std::vector<std::pair<double, QString>> g_slowest;  // processor ms, text (indexed)

// `v` must not be empty: percentile() copes with that, but the minimum and maximum are
// dereferenced directly. The values follow the field order of Figures.
Figures figures(const std::vector<double>& v) {
    return {percentile(v, 0.5), percentile(v, 0.95), *std::min_element(v.begin(), v.end()),
            *std::max_element(v.begin(), v.end())};
}

// One benchmark iteration is a pass over all the texts, so the library's own time is per pass,
// while the percentiles and counters come from the per-query samples gathered here.
void runQueries(benchmark::State& state, bool indexed) {
    World& w = world();
    LocalDb& db = w.desk->db();
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        for (const QString& q : w.queries) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            const Rows rows = indexed ? DrugSuggest::suggest(db, q) : DrugSuggest::plain(db, q);
            // Both clocks are read before `rows` goes out of scope, so freeing the result is not
            // counted.
            cpu.push_back(threadCpuMs() - c0);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            // Ranked by processor time, so a query that merely waited for a busy machine does not
            // look slow. Samples add up over the iterations, and one text can appear several
            // times.
            if (indexed) g_slowest.push_back({cpu.back(), q});
            benchmark::DoNotOptimize(rows.size());
        }
    }
    const std::string name = indexed ? "indexed" : "plain";
    g_query[name] = {figures(ms), figures(cpu)};
    state.counters["p50_ms"] = g_query[name].first.p50;
    state.counters["p95_ms"] = g_query[name].first.p95;
    state.counters["cpu_p95_ms"] = g_query[name].second.p95;
    state.counters["queries"] = double(w.queries.size());
}

void BM_SuggestIndexed(benchmark::State& state) {
    runQueries(state, true);
}
void BM_SuggestPlainScan(benchmark::State& state) {
    runQueries(state, false);
}

// Writing the whole catalogue again as the pull does, with the index's triggers.
void BM_WriteCatalogueIndexed(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        write(w.desk->db(), w.entries);
        g_write["indexed"].push_back(double(t.nsecsElapsed()) / 1e6);
    }
}
// The same write into a bare copy of the table (no triggers, no name index).
void BM_WriteCatalogueBare(benchmark::State& state) {
    World& w = world();
    LocalDb& db = w.desk->db();
    // CREATE TABLE AS SELECT copies the columns but no keys, indexes or triggers, and WHERE 0
    // copies no rows.
    db.exec("CREATE TABLE IF NOT EXISTS bare AS SELECT * FROM drugs WHERE 0");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        db.batch([&](LocalDb::Tx&) {
            db.execMany("INSERT OR REPLACE INTO bare (id, name, generic_name, strength, form, "
                        "form_label, manufacturer, barcode, search, skey) VALUES "
                        "(?,?,?,?,?,?,?,?,?,?)",
                        w.entries);
        });
        g_write["bare"].push_back(double(t.nsecsElapsed()) / 1e6);
        // Without a unique key OR REPLACE finds nothing to replace, so a second pass would grow
        // the table to 40,000 rows. It is emptied between passes, outside both the timer above and
        // the library's.
        state.PauseTiming();
        db.exec("DELETE FROM bare");
        state.ResumeTiming();
    }
}

// Compares the names in order, so a different count or a different order also counts as a
// mismatch. Trade names can repeat, and rows that share a name are not told apart. Returns the
// number of texts that differ.
int checkSameRows() {
    World& w = world();
    LocalDb& db = w.desk->db();
    int bad = 0;
    for (const QString& q : w.queries) {
        const Rows plain = DrugSuggest::plain(db, q);
        const Rows mine = DrugSuggest::suggest(db, q);
        QStringList a, b;
        for (const auto& r : plain)
            a << util::s(r.value("name"));
        for (const auto& r : mine)
            b << util::s(r.value("name"));
        if (a != b) {
            ++bad;
            std::fprintf(stderr, "rows differ for \"%s\"\n", qPrintable(q));
        }
    }
    return bad;
}

void printFigures(const char* what, const Figures& f) {
    std::printf("  %-10s p50 %.3f ms, p95 %.3f ms, min %.3f ms, max %.3f ms\n", what, f.p50, f.p95,
                f.min, f.max);
}

} // namespace

// Iteration counts are fixed, so the library does not choose its own. The query cases are
// registered before the writes and so run on the catalogue as main stored it.
BENCHMARK(BM_SuggestIndexed)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SuggestPlainScan)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WriteCatalogueIndexed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriteCatalogueBare)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QElapsedTimer t;
    t.start();
    World& w = world();
    write(w.desk->db(), w.entries);
    std::printf("fixture: %d drugs, %lld typed texts, built in %.1f s\n", kDrugs,
                qint64(w.queries.size()), double(t.elapsed()) / 1000);
    // Runs before the benchmarks; a mismatch does not stop them but makes the exit status 1.
    const int bad = checkSameRows();
    std::printf("same rows as the plain scan: %s (%d of %lld differ)\n", bad ? "NO" : "yes", bad,
                qint64(w.queries.size()));
    benchmark::RunSpecifiedBenchmarks();
    // References into a std::map stay valid when the next lookup inserts a key. A case left out by
    // a benchmark filter reads as zeros, which is why the divisors below have a floor of 1e-9.
    const auto& mine = g_query["indexed"];
    const auto& plain = g_query["plain"];
    std::printf("drug suggestions, one keystroke's query (wall clock):\n");
    printFigures("indexed", mine.first);
    printFigures("plain scan", plain.first);
    std::printf("drug suggestions, processor time of the query:\n");
    printFigures("indexed", mine.second);
    printFigures("plain scan", plain.second);
    std::printf("p95 plain / indexed = %.1fx (wall), %.1fx (processor); aim p95 <= 5 ms: %s\n",
                plain.first.p95 / std::max(mine.first.p95, 1e-9),
                plain.second.p95 / std::max(mine.second.p95, 1e-9),
                mine.first.p95 <= 5 ? "met" : "NOT met");
    std::sort(g_slowest.begin(), g_slowest.end(), std::greater<>());
    std::printf("slowest indexed queries (processor ms):");
    for (size_t k = 0; k < std::min<size_t>(8, g_slowest.size()); ++k)
        std::printf(" \"%s\" %.1f", qPrintable(g_slowest[k].second), g_slowest[k].first);
    std::printf("\n");
    // Takes a copy, so the samples in g_write keep their order and can be read again for the
    // ratio.
    const auto med = [](std::vector<double> v) { return percentile(std::move(v), 0.5); };
    std::printf("writing the catalogue (%d rows, one batch): with the index median %.0f ms, "
                "bare table median %.0f ms (indexed / bare = %.1fx)\n",
                kDrugs, med(g_write["indexed"]), med(g_write["bare"]),
                med(g_write["indexed"]) / std::max(med(g_write["bare"]), 1e-9));
    benchmark::Shutdown();
    // The status reflects the row comparison alone; missing the 5 ms aim is printed but does not
    // fail the run.
    return bad ? 1 : 0;
}
