// Throughput of quorvel-server over loopback, each figure against a plain SQLite baseline
// measured in the same iteration:
// - push: 20,000 appointment rows in the workstation's batches of 400, against SQLite
//   inserting the same rows (id and JSON text) into one table in one transaction, WAL
//   with synchronous FULL like the server; also against the same inserts committed every
//   400 rows (each push is one durable commit, whose sync no speed of the server removes),
//   and the server's CPU time per pushed row, read from /proc/<pid>/stat around the pushes,
//   against the CPU time SQLite's thread spends per row in each baseline (user and system
//   time alike, so the ratio holds on a loaded machine where wall time does not);
//   and against the floor the server's storage sets: the same rows written straight into
//   the server's own tables (the schema and settings its store opens with) as the server
//   writes them, a version and its place in `current` per row, committed every 400 rows.
//   What a push costs beyond that floor is the server's own work: HTTP, reading the body,
//   checking the rows;
// - pull: 100,000 rows page by page (the client parses every page), against SQLite reading
//   the same rows' text from one table.
// Every figure printed is the median of the iterations, with the minimum and maximum.
#include "../support/samples.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include "store.h"

#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int kPushRows = 20000;
constexpr int kPullRows = 100000;
constexpr int kBatch = 400;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using bench::Samples;

Samples g_baseline, g_commits, g_push, g_pushRatio, g_commitsRatio, g_cpuPerRow, g_baseCpuPerRow,
    g_commitsCpuPerRow, g_cpuRatio, g_commitsCpuRatio, g_floor, g_floorRatio, g_floorVsBaseline,
    g_floorCpuPerRow, g_read, g_pull, g_pullRatio;

// User plus system CPU seconds of the calling thread.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Server {
    QTemporaryDir dir;
    QProcess proc;
    int port = 0;
    std::unique_ptr<httplib::Client> http;

    Server() {
        const QString bin =
            qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT));
        QProcess demo;
        demo.start(bin, {"demo", "--data", dir.path(), "--password", "bench-password",
                         "--kdf-iterations", "1000", "--no-clinic"});
        demo.waitForFinished(60000);
        proc.start(bin, {"serve", "--data", dir.path(), "--port", "0"});
        proc.waitForStarted();
        QByteArray line;
        while (!line.contains('\n') && proc.waitForReadyRead(10000))
            line += proc.readAllStandardOutput();
        port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
        http = std::make_unique<httplib::Client>("127.0.0.1", port);
        http->set_read_timeout(300, 0);
    }
    ~Server() {
        proc.terminate();
        proc.waitForFinished(5000);
    }

    std::string pair(const char* slug) {
        const QJsonObject body{
            {"email", "owner@shifa.example"}, {"password", "bench-password"}, {"workspace", slug}};
        auto r = http->Post("/api/desktop/pair", QJsonDocument(body).toJson().toStdString(),
                            "application/json");
        return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body))["token"]
                       .toString()
                       .toStdString()
                 : "";
    }

    // User plus system CPU seconds the server process has used so far, all threads.
    double cpuSeconds() const {
        QFile f(QStringLiteral("/proc/%1/stat").arg(proc.processId()));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        const QByteArray stat = f.readAll();
        // Fields after the command name: state is field 3, utime 14 and stime 15.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13) return 0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) /
               double(sysconf(_SC_CLK_TCK));
    }
};

Server& server() {
    static Server s;
    return s;
}

QString rowId(int i, char tag) {
    // 26 lower-case Crockford characters, unique per row.
    return QStringLiteral("01j9") + QString(1, QLatin1Char(tag)) +
           QString::number(i).rightJustified(21, QLatin1Char('0'));
}

QJsonObject appointment(int i, char tag) {
    return {{"id", rowId(i, tag)},
            {"patient_id", rowId(i % 5000, 'p')},
            {"starts_at", "2025-03-02 10:00:00"},
            {"ends_at", "2025-03-02 10:20:00"},
            {"status", "booked"},
            {"queue_no", i % 40},
            {"notes", "مراجعة دورية بعد المعالجة"},
            {"created_at", "2025-03-01 09:00:00"},
            {"updated_at", "2025-03-01 09:00:00"}};
}

std::string pushBody(int from, int count, char tag) {
    QJsonArray rows;
    for (int i = from; i < from + count; ++i)
        rows.append(appointment(i, tag));
    return QJsonDocument(QJsonObject{{"tables", QJsonObject{{"cl_appointments", rows}}}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

bool push(const std::string& token, const std::string& body) {
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    auto r = server().http->Post("/api/desktop/push", h, body, "application/json");
    return r && r->status == 200;
}

struct RawRow {
    std::string id;
    std::string data;
};

std::vector<RawRow> rawRows(int count, char tag) {
    std::vector<RawRow> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back(
            {rowId(i, tag).toStdString(),
             QJsonDocument(appointment(i, tag)).toJson(QJsonDocument::Compact).toStdString()});
    return rows;
}

struct Timing {
    double seconds = 0;
    double cpu = 0; // the inserting thread's CPU seconds
};

// The baseline: the rows inserted into one table of a fresh database, committing after
// every `batch` rows (all of them in one transaction by default).
Timing sqliteInsert(const QString& path, const std::vector<RawRow>& rows,
                    std::size_t batch = std::size_t(-1)) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; "
                 "CREATE TABLE t (id TEXT PRIMARY KEY, data TEXT)",
                 nullptr, nullptr, nullptr);
    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RawRow& r = rows[i];
        if (i > 0 && i % batch == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
        sqlite3_bind_text(st, 1, r.id.data(), int(r.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, r.data.data(), int(r.data.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const Timing t{secondsSince(start), threadCpuSeconds() - cpuStart};
    sqlite3_close(db);
    return t;
}

// The floor of the server's storage: a new store's database, each row written as the server
// writes a pushed appointment (its version, then its place in `current`, with the writer's
// own two statements), a commit every `batch` rows.
Timing storeFloor(const QString& dir, const std::vector<RawRow>& rows, std::size_t batch) {
    Store store(dir);
    sqlite3* db = store.db().handle();
    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    sqlite3_stmt* version = nullptr;
    sqlite3_stmt* place = nullptr;
    sqlite3_prepare_v2(db, Store::kInsertVersionSql, -1, &version, nullptr);
    sqlite3_prepare_v2(db, Store::kPlaceNewSql, -1, &place, nullptr);
    constexpr std::string_view kTable = "cl_appointments";
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RawRow& r = rows[i];
        if (i > 0 && i % batch == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
        const auto seq = sqlite3_int64(i + 1);
        sqlite3_bind_int64(version, 1, seq);
        sqlite3_bind_int64(version, 2, 1);
        sqlite3_bind_text(version, 3, kTable.data(), int(kTable.size()), SQLITE_STATIC);
        sqlite3_bind_text(version, 4, r.id.data(), int(r.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(version, 5, r.data.data(), int(r.data.size()), SQLITE_STATIC);
        sqlite3_bind_null(version, 6);
        sqlite3_step(version);
        sqlite3_reset(version);
        sqlite3_bind_int64(place, 1, 1);
        sqlite3_bind_text(place, 2, kTable.data(), int(kTable.size()), SQLITE_STATIC);
        sqlite3_bind_text(place, 3, r.id.data(), int(r.id.size()), SQLITE_STATIC);
        sqlite3_bind_int64(place, 4, seq);
        sqlite3_step(place);
        sqlite3_reset(place);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const Timing t{secondsSince(start), threadCpuSeconds() - cpuStart};
    sqlite3_finalize(version);
    sqlite3_finalize(place);
    return t;
}

void BM_PushAgainstSqlite(benchmark::State& state) {
    Server& s = server();
    const std::string token = s.pair("shifa-dental");
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        const char tag = char('a' + round);
        std::vector<std::string> bodies;
        for (int from = 0; from < kPushRows; from += kBatch)
            bodies.push_back(pushBody(from, kBatch, tag));
        const std::vector<RawRow> rows = rawRows(kPushRows, tag);

        const Timing base =
            sqliteInsert(dir.path() + QStringLiteral("/base%1.db").arg(round), rows);
        const Timing commits =
            sqliteInsert(dir.path() + QStringLiteral("/commits%1.db").arg(round), rows, kBatch);
        const Timing floor =
            storeFloor(dir.path() + QStringLiteral("/store%1").arg(round), rows, kBatch);
        const double cpuBefore = s.cpuSeconds();
        const auto start = Clock::now();
        for (const auto& b : bodies)
            if (!push(token, b)) state.SkipWithError("push failed");
        const double seconds = secondsSince(start);
        const double cpu = s.cpuSeconds() - cpuBefore;
        ++round;

        state.SetIterationTime(seconds);
        g_baseline.add(kPushRows / base.seconds);
        g_push.add(kPushRows / seconds);
        g_pushRatio.add(base.seconds / seconds);
        g_commits.add(kPushRows / commits.seconds);
        g_commitsRatio.add(commits.seconds / seconds);
        g_cpuPerRow.add(cpu / kPushRows);
        g_baseCpuPerRow.add(base.cpu / kPushRows);
        g_commitsCpuPerRow.add(commits.cpu / kPushRows);
        g_cpuRatio.add(base.cpu / cpu);
        g_commitsCpuRatio.add(commits.cpu / cpu);
        g_floor.add(kPushRows / floor.seconds);
        g_floorRatio.add(floor.seconds / seconds);
        g_floorVsBaseline.add(base.seconds / floor.seconds);
        g_floorCpuPerRow.add(floor.cpu / kPushRows);
    }
}

void BM_PullAgainstSqlite(benchmark::State& state) {
    Server& s = server();
    const std::string token = s.pair("shifa-family");
    for (int from = 0; from < kPullRows; from += 2000)
        if (!push(token, pushBody(from, 2000, 'z'))) state.SkipWithError("seeding failed");
    QTemporaryDir dir;
    const QString basePath = dir.path() + QStringLiteral("/read.db");
    (void)sqliteInsert(basePath, rawRows(kPullRows, 'z'));
    sqlite3* base = nullptr;
    sqlite3_open(basePath.toUtf8().constData(), &base);

    httplib::Headers h{{"Authorization", "Bearer " + token}};
    for (auto _ : state) {
        auto start = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(base, "SELECT data FROM t ORDER BY rowid", -1, &st, nullptr);
        std::size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            bytes += std::size_t(sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        const double read = secondsSince(start);
        benchmark::DoNotOptimize(bytes);

        start = Clock::now();
        long rows = 0;
        std::string resume;
        do {
            std::string path = "/api/desktop/changes";
            if (!resume.empty())
                path += "?resume=" +
                        QUrl::toPercentEncoding(QString::fromStdString(resume)).toStdString();
            auto r = s.http->Get(path, h);
            if (!r || r->status != 200) {
                state.SkipWithError("pull failed");
                break;
            }
            const QJsonObject page =
                QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object();
            const QJsonObject tables = page["rows"].toObject();
            for (auto it = tables.begin(); it != tables.end(); ++it)
                rows += it->toArray().size();
            resume = page.contains("next") ? QJsonDocument(page["next"].toObject())
                                                 .toJson(QJsonDocument::Compact)
                                                 .toStdString()
                                           : "";
        } while (!resume.empty());
        const double seconds = secondsSince(start);
        if (rows != kPullRows) state.SkipWithError("pull returned a different number of rows");

        state.SetIterationTime(seconds);
        g_read.add(kPullRows / read);
        g_pull.add(kPullRows / seconds);
        g_pullRatio.add(read / seconds);
    }
    sqlite3_close(base);
}

// GoogleBenchmark's own table shows means; the figures are printed below as medians.
class QuietReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.error_occurred)
                std::printf("%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
    }
};

} // namespace

BENCHMARK(BM_PushAgainstSqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PullAgainstSqlite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QuietReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\npush: %d appointment rows in pushes of %d; baseline: SQLite inserting the same "
                "rows into one table in one transaction (WAL, synchronous FULL).\n"
                "median [min – max]\n",
                kPushRows, kBatch);
    g_baseline.print("SQLite baseline, rows/s", "%.0f");
    g_push.print("server push, rows/s", "%.0f");
    g_pushRatio.print("push speed / baseline", "%.3f");
    g_cpuPerRow.print("server CPU per pushed row, µs", "%.1f", 1e6);
    g_baseCpuPerRow.print("SQLite baseline CPU per row, µs", "%.1f", 1e6);
    g_cpuRatio.print("baseline CPU / server CPU", "%.3f");
    std::printf("second baseline: the same SQLite inserts committed every %d rows, one durable "
                "commit per push like the server's.\n",
                kBatch);
    g_commits.print("SQLite, a commit per 400, rows/s", "%.0f");
    g_commitsRatio.print("push speed / that", "%.3f");
    g_commitsCpuPerRow.print("its CPU per row, µs", "%.1f", 1e6);
    g_commitsCpuRatio.print("its CPU / server CPU", "%.3f");
    std::printf("the floor of the server's storage: the same rows written straight into the "
                "server's own tables as it writes them (a version and its place in `current`), "
                "a commit every %d rows.\n",
                kBatch);
    g_floor.print("storage floor, rows/s", "%.0f");
    g_floorVsBaseline.print("floor speed / SQLite baseline", "%.3f");
    g_floorRatio.print("push speed / floor", "%.3f");
    g_floorCpuPerRow.print("floor CPU per row, µs", "%.1f", 1e6);
    std::printf("\npull: %d rows page by page, parsed by the client; baseline: SQLite reading the "
                "same rows' text from one table.\nmedian [min – max]\n",
                kPullRows);
    g_read.print("SQLite read, rows/s", "%.0f");
    g_pull.print("server pull, rows/s", "%.0f");
    g_pullRatio.print("pull speed / read", "%.3f");
    return 0;
}
