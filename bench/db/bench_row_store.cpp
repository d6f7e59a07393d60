// Row store against raw SQLite: 100,000 appointment rows inserted in one transaction,
// once through LocalDb::insert (ids, stamps, column cleaning, dirty mark, statement
// cache) and once through one raw prepared statement binding the same values.
#include "desk/core/db/local_db.h"
#include "desk/core/db/ulid.h"
#include "desk/core/schema/schema.h"

#include "../support/samples.h"
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Both benchmarks insert this many rows per iteration, and main divides it by the measured seconds
// to get rows per second.
constexpr int kRows = 100'000;

// Rows carry neither id, workspace_id nor stamps, since the store adds those itself and the raw
// loop binds them by hand. queue_no is an int and cycles through 0 to 39 (k = 41 gives 1), so
// integer binding is exercised beside text.
Rows makeRows() {
    Rows rows;
    rows.reserve(kRows);
    for (int k = 0; k < kRows; ++k)
        rows << Row{{"patient_id", Ulid::next()},
                    {"service_id", Ulid::next()},
                    {"doctor_id", "7"},
                    {"starts_at", "2026-12-14 08:00:00"},
                    {"ends_at", "2026-12-14 08:20:00"},
                    {"status", "booked"},
                    {"source", "desk"},
                    {"queue_no", k % 40},
                    {"notes", "متابعة بعد أسبوعين"},
                    {"user_id", "7"}};
    return rows;
}

// Built once on first call and shared by both benchmarks, so they insert identical data. main
// calls it before any benchmark runs, which keeps the generation of 200,000 ids out of the
// timings.
const Rows& rows() {
    static const Rows r = makeRows();
    return r;
}

// Seconds of each repetition, for the medians printed at the end.
bench::Samples g_store, g_raw;

// Each iteration gets a new database, because rows left by an earlier one would change the cost of
// inserting. The file is opened with the timer stopped.
void BM_LocalDbInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // Declared after dir, so the database is released before the temporary directory is
        // removed.
        auto db = LocalDb::openAt(dir.filePath("bench.db"));
        // The same workspace number that the raw loop binds.
        db->setWorkspaceId(3);
        state.ResumeTiming();
        // The one transaction spans the whole loop, and &t is passed so that each insert takes
        // part in it.
        db->tx([&](LocalDb::Tx& t) {
            for (const auto& r : rows())
                db->insert(QStringLiteral("cl_appointments"), r, &t);
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows with the values LocalDb adds (id, workspace, stamps, dirty mark) bound
// through one prepared statement on a second, identically migrated file.
void BM_RawSqliteInsert(benchmark::State& state) {
    // This list gives both the column order in the SQL and the binding order below, so the two
    // can't drift apart. Columns id and status would give "(id,status,_dirty) VALUES (?,?,1)".
    const QStringList cols = Schema::table("cl_appointments")->columns;
    QString sql = "INSERT OR REPLACE INTO cl_appointments (" + cols.join(',') + ",_dirty) VALUES (";
    for (int k = 0; k < cols.size(); ++k)
        sql += "?,";
    // The dirty mark is a literal, so it takes no parameter and the placeholders match cols one to
    // one.
    sql += "1)";
    const QByteArray sqlUtf8 = sql.toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath("raw.db");
        // This also creates the table, without which the prepare below would fail. The store's
        // handle is dropped before the raw connection opens.
        LocalDb::openAt(path).reset(); // same schema and pragmas
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // synchronous is a setting of the connection, not of the file, so it has to be given again
        // here.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sqlUtf8.constData(), -1, &stmt, nullptr);
        state.ResumeTiming();

        // Without an explicit transaction SQLite would commit after every single insert, and the
        // comparison would measure commits.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        const QString now = util::nowUtc();
        for (const auto& r : rows()) {
            // SQLite numbers its parameters from 1.
            int at = 1;
            for (const auto& c : cols) {
                QVariant v;
                if (c == QLatin1String("id"))
                    v = Ulid::next();
                else if (c == QLatin1String("workspace_id"))
                    v = 3;
                else if (c == QLatin1String("created_at") || c == QLatin1String("updated_at"))
                    v = now;
                else
                    v = r.value(c);
                // Nulls are bound explicitly because bindings survive sqlite3_reset; a skipped
                // position would keep the previous row's value.
                if (v.isNull())
                    sqlite3_bind_null(stmt, at);
                else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                    sqlite3_bind_int64(stmt, at, v.toLongLong());
                else {
                    // The buffer dies at the end of this block, before the step runs, so
                    // SQLITE_TRANSIENT is needed to make SQLite take its own copy.
                    const QByteArray text = v.toString().toUtf8();
                    sqlite3_bind_text(stmt, at, text.constData(), int(text.size()),
                                      SQLITE_TRANSIENT);
                }
                ++at;
            }
            sqlite3_step(stmt);
            // A stepped statement must be reset before it can take the next row's bindings.
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        // Finalize comes first, since sqlite3_close refuses to close a connection that still has
        // statements.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// Collects the seconds of single repetitions while the usual console table is still printed by the
// base class.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // Skips the mean, median and deviation entries the library adds for repeated
            // benchmarks, which would otherwise count as extra samples.
            if (run.run_type != Run::RT_Iteration) continue;
            // The adjusted time is per iteration in the benchmark's unit; dividing by the unit's
            // multiplier gives seconds, so 420 ms becomes 420 / 1000 = 0.42.
            const double perIteration =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Samples are sorted by a part of the function name, so renaming a benchmark means
            // changing these strings too.
            if (run.benchmark_name().find("LocalDb") != std::string::npos)
                g_store.add(perIteration);
            if (run.benchmark_name().find("Raw") != std::string::npos) g_raw.add(perIteration);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

// One iteration per repetition gives five separate samples for the median instead of one average.
BENCHMARK(BM_LocalDbInsert)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
BENCHMARK(BM_RawSqliteInsert)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    (void)rows();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Baseline: the same rows and the values LocalDb adds, bound through one prepared
    // statement of the SQLite C interface on an identically migrated file.
    bench::Samples storeRate, rawRate, ratio;
    for (double v : g_store.values)
        storeRate.add(kRows / v);
    for (double v : g_raw.values)
        rawRate.add(kRows / v);
    // Times are inverse to speeds, hence raw over store: 0.3 s raw against 0.6 s in the store
    // gives 0.50, half the raw speed. Repetitions are paired by position, and the shorter list
    // sets the limit when a filter has left one benchmark out.
    for (std::size_t i = 0; i < std::min(g_store.values.size(), g_raw.values.size()); ++i)
        ratio.add(g_raw.values[i] / g_store.values[i]);
    std::printf("\n%d appointment rows in one transaction; median [min – max]:\n", kRows);
    storeRate.print("row store (rows/s)", "%.0f");
    rawRate.print("raw SQLite, baseline (rows/s)", "%.0f");
    ratio.print("row store speed / raw speed", "%.2f");
    return 0;
}
