// First synchronisation of 100,000 rows across the clinic tables plus the demo catalogue
// from a loopback quorvel-server into an empty workstation. The apply step is measured again
// on the same pages against raw SQLite inserts of the same rows in the same run: apply starts
// from each page's text as the server sent it (reading it is part of the step), the raw
// inserts from the pages already parsed by Qt. With the application's window open, the
// longest time the interface thread stays away from its event loop is measured during the
// first synchronisation, while the search indexes are filled after it, and during an
// ordinary synchronisation of 1,000 changed rows.
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/search_fill.h"
#include "clinic/ui/entry/clinic_nav.h"
#include "desk/core/api/api.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/desk/pulled_page.h"
#include "desk/core/schema/schema.h"
#include "desk/testing/desk_probe.h"
#include "desk/ui/app/desk_app.h"
#include "desk/ui/theme/desk_theme.h"

#include "../support/samples.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

const QString kPassword = QStringLiteral("bench-password");
const QString kSlug = QStringLiteral("shifa-dental");

// Parent rows per table; 100,000 in all. Invoices and prescriptions carry two lines each.
const QList<QPair<QString, int>> kRows{
    {"cl_patients", 20000},    {"cl_appointments", 25000}, {"cl_visits", 15000},
    {"cl_invoices", 10000},    {"cl_payments", 10000},     {"cl_prescriptions", 10000},
    {"cl_dental_items", 5000}, {"cl_vaccinations", 5000},
};

template <class T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

struct Fixture {
    QTemporaryDir serverDir;
    QTemporaryDir seedDir;
    QProcess server;
    QString url;
    std::unique_ptr<Desk> seed;
    QList<QJsonObject> pages; // the pull of everything, as the server sends it
    QList<QByteArray> texts;  // the same pages' text
    qint64 pulledRows = 0;

    Fixture() {
        const QString bin =
            qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT));
        QProcess demo;
        demo.start(bin, {"demo", "--data", serverDir.path(), "--password", kPassword,
                         "--kdf-iterations", "1000", "--no-clinic"});
        demo.waitForFinished(120000);
        server.start(bin, {"serve", "--data", serverDir.path(), "--port", "0"});
        server.waitForStarted();
        QByteArray line;
        while (!line.contains('\n') && server.waitForReadyRead(10000))
            line += server.readAllStandardOutput();
        url = QString::fromUtf8(line.left(line.indexOf('\n')).mid(int(strlen("listening on "))))
                  .trimmed();

        seed = Desk::bootAt(clinicProduct(), seedDir.path());
        run(seed->link(QStringLiteral("owner@shifa.example"), url, kPassword, kSlug));
        run(seed->firstSync());
        seed->stopLoop();
        run(seed->syncNow());
        _fill();
        while (seed->db().pending() > 0)
            run(DeskProbe::pushOnly(*seed));
        _capture();
    }

    ~Fixture() {
        server.kill();
        server.waitForFinished(5000);
    }

    void _fill() {
        LocalDb& db = seed->db();
        QStringList patients;
        db.tx([&](LocalDb::Tx& t) {
            for (const auto& [table, n] : kRows) {
                for (int k = 0; k < n; ++k) {
                    const QString patient =
                        patients.isEmpty() ? QString() : patients[k % patients.size()];
                    Row r{{"notes", QStringLiteral("ملاحظة رقم %1 للمتابعة").arg(k)}};
                    if (table == QLatin1String("cl_patients")) {
                        r = {{"name", QStringLiteral("مريض تجريبي %1").arg(k)},
                             {"file_no", 1000 + k},
                             {"phone", QStringLiteral("09%1").arg(10000000 + k)},
                             {"gender", k % 2 ? "f" : "m"},
                             {"birth_date", "1990-05-17"},
                             {"notes", "حساسية من البنسلين"}};
                    } else {
                        r.insert("patient_id", patient);
                    }
                    if (table == QLatin1String("cl_appointments")) {
                        r.insert("starts_at", "2026-11-02 09:30:00");
                        r.insert("ends_at", "2026-11-02 09:45:00");
                        r.insert("status", "done");
                    } else if (table == QLatin1String("cl_visits")) {
                        r.insert("status", "done");
                        r.insert("complaint", "ألم في الضرس السفلي الأيسر");
                        r.insert("diagnosis", "تسوس عميق");
                        r.insert("vitals", R"({"bp":"120/80","pulse":72})");
                    } else if (table == QLatin1String("cl_invoices") ||
                               table == QLatin1String("cl_prescriptions")) {
                        r.insert("number", 5000 + k);
                        r.insert("total", 25000);
                        r.insert("paid", 25000);
                    } else if (table == QLatin1String("cl_payments")) {
                        r.insert("amount", 15000);
                        r.insert("method", "cash");
                    } else if (table == QLatin1String("cl_dental_items")) {
                        r.insert("tooth", 36);
                        r.insert("status", "planned");
                        r.insert("price", 40000);
                    } else if (table == QLatin1String("cl_vaccinations")) {
                        r.insert("code", "mmr1");
                        r.insert("given_on", "2026-01-10");
                    }
                    const QString id = db.insert(table, r, &t);
                    if (table == QLatin1String("cl_patients")) patients << id;
                    const auto children = Schema::table(table)->children;
                    for (const auto& [child, fk] : children)
                        for (int line = 0; line < 2; ++line)
                            db.insert(child,
                                      {{fk, id},
                                       {"name", QStringLiteral("بند %1").arg(line)},
                                       {"qty", 1},
                                       {"price", 12500},
                                       {"total", 12500},
                                       {"dose", "1×3"}},
                                      &t);
                }
            }
        });
    }

    // The whole pull once more, page by page, kept for the apply and raw measurements.
    void _capture() {
        Api api(url, seed->api()->token(), clinicProduct().version, clinicProduct().nameEn);
        std::optional<QJsonObject> next;
        for (;;) {
            Api::Query q;
            if (next)
                q.append({"resume",
                          QString::fromUtf8(QJsonDocument(*next).toJson(QJsonDocument::Compact))});
            QByteArray text;
            const QJsonObject page = run(api.get("changes", q, 0, &text));
            pages << page;
            texts << text;
            const QJsonObject rows = page.value("rows").toObject();
            const QJsonObject kids = page.value("children").toObject();
            for (auto it = rows.begin(); it != rows.end(); ++it)
                pulledRows += it->toArray().size();
            for (auto it = kids.begin(); it != kids.end(); ++it)
                pulledRows += it->toArray().size();
            if (!page.value("next").isObject()) break;
            next = page.value("next").toObject();
        }
    }
};

// The longest gap between turns of the event loop while it runs: a precise 2 ms timer
// notes when each tick arrives; a tick late by more than its interval means the thread was
// busy elsewhere for that long. The same gap is also measured in the thread's own CPU time,
// which a machine shared with other work does not inflate.
class LoopWatch final {
public:
    LoopWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (m_last >= 0) {
                m_longest = std::max(m_longest, now - m_last);
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last = now;
            m_lastCpu = cpu;
        });
        m_clock.start();
        m_timer.start();
    }
    // Milliseconds of the longest gap, less the timer's own interval.
    [[nodiscard]] double longestMs() const {
        return std::max(0.0, m_longest / 1e6 - m_timer.interval());
    }
    // Milliseconds of CPU the thread spent in its busiest gap.
    [[nodiscard]] double longestCpuMs() const { return m_longestCpu / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1, m_lastCpu = 0;
    qint64 m_longest = 0, m_longestCpu = 0;
};

// The workstation's window, as a user has it open during a synchronisation.
struct Window {
    std::unique_ptr<DeskApp> app;
    explicit Window(Desk& desk) : app(std::make_unique<DeskApp>(desk, clinicNav)) {
        app->resize(1366, 820);
        app->show();
    }
};

Fixture* g_fixture = nullptr;
bench::Samples g_firstStall, g_ordinaryStall, g_ordinary, g_firstStallCpu, g_ordinaryStallCpu,
    g_fill, g_fillStall;
double g_firstSyncSeconds = 0;
qint64 g_firstSyncRows = 0;
double g_applySeconds = 0;
double g_rawSeconds = 0;
// Every iteration's figure, for the medians printed at the end.
bench::Samples g_firstSync, g_apply, g_raw, g_link;

void BM_FirstSync(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        auto desk = Desk::bootAt(clinicProduct(), dir.path());
        const Window window(*desk);
        // Linking pairs the workstation and derives the offline sign-in verifier (a
        // deliberately slow key derivation); it is timed apart from the synchronisation.
        QElapsedTimer t;
        t.start();
        run(desk->link(QStringLiteral("doctor@shifa.example"), g_fixture->url, kPassword, kSlug));
        g_link.add(t.nsecsElapsed() / 1e9);
        t.start();
        std::optional<LoopWatch> watch;
        watch.emplace();
        run(desk->firstSync());
        desk->stopLoop();
        run(desk->syncNow());
        g_firstSyncSeconds = t.nsecsElapsed() / 1e9;
        g_firstStall.add(watch->longestMs());
        g_firstStallCpu.add(watch->longestCpuMs());
        watch.reset();
        {
            // The search indexes are filled a step at a time after the first synchronisation,
            // with the window already showing the clinic.
            QElapsedTimer f;
            f.start();
            const LoopWatch fill;
            while (SearchFill::running(desk->db()))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            g_fill.add(f.nsecsElapsed() / 1e9);
            g_fillStall.add(fill.longestMs());
        }
        qint64 rows = qint64(desk->db().scalar("SELECT COUNT(*) FROM drugs"));
        for (const auto& def : Schema::forKind()) {
            rows += qint64(desk->db().scalar("SELECT COUNT(*) FROM " + def.name));
            for (const auto& [child, fk] : def.children)
                rows += qint64(desk->db().scalar("SELECT COUNT(*) FROM " + child));
        }
        g_firstSyncRows = rows;
        g_firstSync.add(g_firstSyncSeconds);
        state.SetIterationTime(g_firstSyncSeconds);
    }
    state.counters["rows"] = double(g_firstSyncRows);
    state.counters["rows_per_s"] = double(g_firstSyncRows) / g_firstSyncSeconds;
}

// An ordinary synchronisation: another workstation changed 1,000 rows; this one, already in
// step and with its window open, pulls them.
void BM_OrdinarySync(benchmark::State& state) {
    QTemporaryDir dir;
    auto desk = Desk::bootAt(clinicProduct(), dir.path());
    run(desk->link(QStringLiteral("doctor@shifa.example"), g_fixture->url, kPassword, kSlug));
    run(desk->firstSync());
    desk->stopLoop();
    run(desk->syncNow());
    const Window window(*desk);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDb& seed = g_fixture->seed->db();
        const Rows ids = seed.q(QStringLiteral("SELECT id FROM cl_patients LIMIT 1000"));
        ++round;
        seed.tx([&](LocalDb::Tx& t) {
            for (const Row& r : ids)
                seed.update(QStringLiteral("cl_patients"), r.value("id").toString(),
                            {{"notes", QStringLiteral("تعديل رقم %1").arg(round)}}, &t);
        });
        while (seed.pending() > 0)
            run(DeskProbe::pushOnly(*g_fixture->seed));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        std::optional<LoopWatch> watch;
        watch.emplace();
        run(desk->syncNow());
        g_ordinaryStall.add(watch->longestMs());
        g_ordinaryStallCpu.add(watch->longestCpuMs());
        watch.reset();
        g_ordinary.add(t.nsecsElapsed() / 1e9);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

void BM_Apply(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        auto desk = Desk::bootAt(clinicProduct(), dir.path());
        QElapsedTimer t;
        t.start();
        for (const QByteArray& text : g_fixture->texts) {
            PulledPage page;
            if (!page.read(text)) std::abort();
            for (const auto& def : Schema::forKind()) {
                const QList<std::uint32_t> rows = page.rowsOf(def.name);
                if (!rows.isEmpty()) page.store(desk->db(), def, rows);
            }
        }
        g_applySeconds = t.nsecsElapsed() / 1e9;
        g_apply.add(g_applySeconds);
        state.SetIterationTime(g_applySeconds);
    }
    state.counters["rows_per_s"] = double(g_fixture->pulledRows) / g_applySeconds;
}

void bindJson(sqlite3_stmt* st, int at, const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Bool:
        sqlite3_bind_int(st, at, v.toBool() ? 1 : 0);
        break;
    case QJsonValue::Double:
        sqlite3_bind_double(st, at, v.toDouble());
        break;
    case QJsonValue::String: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text(st, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    case QJsonValue::Array:
    case QJsonValue::Object: {
        const QByteArray u = v.isArray()
                                 ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        sqlite3_bind_text(st, at, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        sqlite3_bind_null(st, at);
    }
}

// The baseline: the same rows of the same pages written with the SQLite C interface, one
// prepared INSERT per table and one transaction per table and page.
void BM_RawInsert(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        sqlite3* db = nullptr;
        sqlite3_open(QDir(dir.path()).filePath("raw.db").toUtf8().constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        QHash<QString, sqlite3_stmt*> inserts;
        QHash<QString, QStringList> columns;
        auto prepare = [&](const QString& table, const QStringList& cols, bool dirty) {
            QStringList decl;
            for (const QString& c : cols)
                decl << (c == QLatin1String("id") ? "id TEXT PRIMARY KEY"
                                                  : c + " " + Schema::type(c));
            const QString create = "CREATE TABLE " + table + " (" + decl.join(',') +
                                   (dirty ? ", _dirty INTEGER NOT NULL DEFAULT 0)" : ")");
            sqlite3_exec(db, create.toUtf8().constData(), nullptr, nullptr, nullptr);
            QString marks = QString("?,").repeated(cols.size());
            marks.chop(1);
            const QString sql = "INSERT OR REPLACE INTO " + table + " (" + cols.join(',') +
                                ") VALUES (" + marks + ")";
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
            inserts.insert(table, st);
            columns.insert(table, cols);
        };
        for (const auto& def : Schema::forKind()) {
            prepare(def.name, def.columns, true);
            for (const auto& [child, fk] : def.children)
                prepare(child, Schema::columnsOf(child), false);
        }
        QElapsedTimer t;
        t.start();
        for (const QJsonObject& page : g_fixture->pages) {
            for (const QString& part : {QStringLiteral("rows"), QStringLiteral("children")}) {
                const QJsonObject tables = page.value(part).toObject();
                for (auto it = tables.begin(); it != tables.end(); ++it) {
                    sqlite3_stmt* st = inserts.value(it.key());
                    if (!st) continue;
                    const QStringList& cols = columns[it.key()];
                    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
                    for (const QJsonValue& v : it->toArray()) {
                        const QJsonObject row = v.toObject();
                        for (int c = 0; c < cols.size(); ++c)
                            bindJson(st, c + 1, row.value(cols[c]));
                        sqlite3_step(st);
                        sqlite3_reset(st);
                    }
                    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                }
            }
        }
        g_rawSeconds = t.nsecsElapsed() / 1e9;
        g_raw.add(g_rawSeconds);
        state.SetIterationTime(g_rawSeconds);
        for (sqlite3_stmt* st : inserts)
            sqlite3_finalize(st);
        sqlite3_close(db);
    }
    state.counters["rows_per_s"] = double(g_fixture->pulledRows) / g_rawSeconds;
}

} // namespace

BENCHMARK(BM_FirstSync)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinarySync)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInsert)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    theme::applyDeskTheme(app);
    qputenv("HOME", QDir::tempPath().toUtf8() + "/quorvel-bench-home");
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "seeding the server with 100,000 rows...\n");
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    // Baseline: the same pulled rows written with the SQLite C interface, one prepared
    // INSERT per table and one transaction per table and page (BM_RawInsert).
    const double rows = double(g_firstSyncRows);
    std::printf("\nfirst synchronisation of %lld rows (100,000 clinic rows, their lines and the "
                "catalogue); median [min – max]:\n",
                static_cast<long long>(g_firstSyncRows));
    g_link.print("linking before it, not counted (s)", "%.2f");
    g_firstSync.print("first synchronisation (s)", "%.2f");
    g_apply.print("apply of the pulled pages (s)", "%.2f");
    g_raw.print("raw SQLite inserts, baseline (s)", "%.2f");
    bench::Samples rate, applyRatio, totalRatio;
    for (double v : g_firstSync.values)
        rate.add(rows / v);
    // Ratios pair the i-th apply with the i-th raw run, which ran close in time.
    for (std::size_t i = 0; i < std::min(g_apply.values.size(), g_raw.values.size()); ++i)
        applyRatio.add(g_raw.values[i] / g_apply.values[i]);
    if (!g_raw.empty())
        for (double v : g_firstSync.values)
            totalRatio.add(v / g_raw.median());
    rate.print("first synchronisation (rows/s)", "%.0f");
    applyRatio.print("apply speed / raw speed", "%.2f");
    totalRatio.print("first sync time / raw time", "%.2f");
    std::printf("with the window open (aim: no stall above 100 ms):\n");
    g_firstStall.print("longest stall, first sync (ms)", "%.0f");
    g_firstStallCpu.print("  its CPU time (ms)", "%.0f");
    g_fill.print("search indexes filled after it (s)", "%.2f");
    g_fillStall.print("  longest stall meanwhile (ms)", "%.0f");
    g_ordinary.print("ordinary sync of 1,000 rows (s)", "%.3f");
    g_ordinaryStall.print("longest stall, ordinary sync (ms)", "%.0f");
    g_ordinaryStallCpu.print("  its CPU time (ms)", "%.0f");
    (void)fixture;
    benchmark::Shutdown();
    return 0;
}
