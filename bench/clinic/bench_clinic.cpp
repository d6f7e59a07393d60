// Clinic repository at clinic scale, each against a baseline of the same run:
// - patient search over 100,000 patients with Arabic names: the indexed search against the
//   plain LIKE scan (on the schema's own indexes, and again with the search index in place),
//   on the same typed texts (prefixes of names, family names, phones and file numbers of 1
//   to 10 characters, and names typed without hamza), with p50 and p95 per query in wall and
//   processor time, after checking that the indexed search returns the plain query's rows
//   (names that begin with the text first, then the others in the plain query's order);
// - Clinic::day on a day of 200 appointments in a table of 200,000, against reading the
//   same rows without the joins and the sort.
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/patient_search.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/util/text.h"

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

constexpr int kPatients = 100'000;
constexpr int kAppointments = 200'000;
constexpr int kDayAppointments = 200;
const QDate kDay(2026, 6, 15);

const QStringList kFirst{"محمد",  "أحمد",  "علي",  "عمر",  "خالد",  "يوسف",  "إبراهيم",
                         "مصطفى", "حسن",   "سامر", "فادي", "رامي",  "ماهر",  "وائل",
                         "فاطمة", "عائشة", "مريم", "زينب", "سلمى",  "رؤى",   "هدى",
                         "ليلى",  "نور",   "ريم",  "آمنة", "إيمان", "أسماء", "رنا",
                         "لمى",   "دعاء",  "بشرى", "سارة", "جود",   "تيماء", "يمنى"};
const QStringList kFamily{"الحلبي",  "الشامي", "الخطيب",  "العلي",  "الأحمد",  "السيد",
                          "النجار",  "الحداد", "القاسم",  "المصري", "الحمصي",  "الدمشقي",
                          "العمر",   "الزعبي", "الرفاعي", "الأسعد", "البيطار", "الجابي",
                          "الطويل",  "الخوري", "حداد",    "عيسى",   "موسى",    "يونس",
                          "الإدلبي", "الحموي", "الساعور", "قباني",  "الآغا",   "مرعي"};

struct World {
    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QStringList queries;
};

QString pick(const QStringList& from, QRandomGenerator& rng) {
    return from.at(int(rng.bounded(quint32(from.size()))));
}

World& world() {
    static World* w = [] {
        auto* w = new World;
        w->desk = std::make_unique<Desk>(clinicProduct(),
                                         LocalDb::openAt(QDir(w->dir.path()).filePath("b.db")));
        w->clinic = std::make_unique<Clinic>(*w->desk);
        LocalDb& db = w->desk->db();
        QRandomGenerator rng(20261214);
        QList<QVariantList> patients;
        QStringList ids;
        for (int k = 0; k < kPatients; ++k) {
            const QString id = QStringLiteral("p%1").arg(k, 8, 10, QChar('0'));
            ids << id;
            const QString name =
                pick(kFirst, rng) + ' ' + pick(kFirst, rng) + ' ' + pick(kFamily, rng);
            const QString phone =
                QStringLiteral("09%1").arg(rng.bounded(100'000'000u), 8, 10, QChar('0'));
            patients.append({id, k + 1, name, phone, "2026-01-01 00:00:00"});
        }
        // Written as the pull writes: bulk statements that the index triggers follow.
        db.batch([&](LocalDb::Tx&) {
            db.execMany("INSERT INTO cl_patients (id, file_no, name, phone, created_at, balance, "
                        "_dirty) VALUES (?, ?, ?, ?, ?, 0, 0)",
                        patients);
            QList<QVariantList> appts;
            const QDateTime dayStart(kDay, QTime(9, 0));
            for (int k = 0; k < kAppointments; ++k) {
                const bool onDay = k < kDayAppointments;
                // Other days spread over 1000 days around the measured one, never on it.
                const int offset = -500 + k % 1000;
                const QDateTime at =
                    onDay ? dayStart.addSecs(k * 150)
                          : QDateTime(kDay.addDays(offset >= 0 ? offset + 1 : offset), QTime(9, 0))
                                .addSecs(k % 40 * 600);
                static const QStringList statuses{"booked", "arrived", "in_room",
                                                  "done",   "no_show", "cancelled"};
                appts.append({QStringLiteral("a%1").arg(k),
                              ids[int(rng.bounded(quint32(kPatients)))], Clinic::_utc(at),
                              Clinic::_utc(at.addSecs(900)), statuses[k % statuses.size()],
                              k % 40 + 1});
            }
            db.execMany("INSERT INTO cl_appointments (id, patient_id, starts_at, ends_at, status, "
                        "queue_no, _dirty) VALUES (?, ?, ?, ?, ?, ?, 0)",
                        appts);
            // A visit and an invoice for every fourth appointment, which the day list looks up.
            QList<QVariantList> visits, invoices;
            for (int k = 0; k < kAppointments; k += 4) {
                visits.append(
                    {QStringLiteral("v%1").arg(k), appts[k][1], appts[k][0], "done", appts[k][2]});
                invoices.append({QStringLiteral("i%1").arg(k), k / 4 + 1, appts[k][1], appts[k][0],
                                 15000, 15000});
            }
            db.execMany(
                "INSERT INTO cl_visits (id, patient_id, appointment_id, status, started_at, "
                "_dirty) VALUES (?, ?, ?, ?, ?, 0)",
                visits);
            db.execMany("INSERT INTO cl_invoices (id, number, patient_id, appointment_id, total, "
                        "paid, _dirty) VALUES (?, ?, ?, ?, ?, ?, 0)",
                        invoices);
        });

        // What a receptionist types: growing prefixes of names, family names and phones,
        // file numbers, and names typed without hamza or with ه for ة.
        for (int k = 0; k < 14; ++k) {
            const auto row = patients.at(int(rng.bounded(quint32(kPatients))));
            const QString name = row[2].toString();
            const QString phone = row[3].toString();
            const QString family = name.section(' ', 2);
            for (int len = 1; len <= 10; len += (k % 2 ? 2 : 3)) {
                w->queries << name.left(len) << phone.left(len);
                if (len <= family.size()) w->queries << family.left(len);
            }
            w->queries << QString::number(row[1].toInt());
            QString plain = name;
            plain.replace(QChar(0x0623), QChar(0x0627)).replace(QChar(0x0625), QChar(0x0627));
            plain.replace(QChar(0x0629), QChar(0x0647)).replace(QChar(0x0649), QChar(0x064A));
            w->queries << plain.left(8);
        }
        return w;
    }();
    return *w;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// name -> (p50, p95) in ms, of the wall clock and of this thread's processor time (the
// machine may be shared: the processor time is what the query itself cost).
std::map<std::string, std::pair<double, double>> g_search, g_searchCpu;
std::vector<std::pair<double, QString>> g_slowest;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
std::map<std::string, double> g_day; // name -> ms per call

void runSearch(benchmark::State& state, bool indexed) {
    World& w = world();
    std::vector<double> ms, cpu;
    for (auto _ : state) {
        for (const QString& q : w.queries) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            const Rows rows =
                indexed ? w.clinic->searchPatients(q, 200) : w.clinic->searchPatientsPlain(q, 200);
            cpu.push_back(threadCpuMs() - c0);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            if (indexed) g_slowest.push_back({cpu.back(), q});
            benchmark::DoNotOptimize(rows.size());
        }
    }
    const std::string name = indexed ? "indexed" : "plain";
    g_search[name] = {percentile(ms, 0.5), percentile(ms, 0.95)};
    g_searchCpu[name] = {percentile(cpu, 0.5), percentile(cpu, 0.95)};
    state.counters["p50_ms"] = g_search[name].first;
    state.counters["p95_ms"] = g_search[name].second;
    state.counters["cpu_p50_ms"] = g_searchCpu[name].first;
    state.counters["cpu_p95_ms"] = g_searchCpu[name].second;
    state.counters["queries"] = double(w.queries.size());
}

void BM_SearchIndexed(benchmark::State& state) {
    runSearch(state, true);
}
// The plain query on the tables as the schema alone declares them: the search index that
// the repository adds would speed it up too (it answers the query's terms in name order).
void BM_SearchPlain(benchmark::State& state) {
    LocalDb& db = world().desk->db();
    db.exec("DROP INDEX ix_cl_patients_search");
    runSearch(state, false);
    db.exec("CREATE INDEX ix_cl_patients_search ON cl_patients (name, phone, file_no)");
}
// The plain query with the repository's search index in place.
void BM_SearchPlainWithIndex(benchmark::State& state) {
    runSearch(state, false);
    g_search["plain+index"] = g_search["plain"];
    g_searchCpu["plain+index"] = g_searchCpu["plain"];
}

void BM_Day(benchmark::State& state) {
    World& w = world();
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const Rows rows = w.clinic->day(kDay);
        if (rows.size() != kDayAppointments) state.SkipWithError("wrong day size");
    }
    g_day["day"] = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
}
void BM_DayRowsBaseline(benchmark::State& state) {
    World& w = world();
    const auto [from, to] = util::dayRangeUtc(QDateTime(kDay, QTime(12, 0)));
    QElapsedTimer t;
    t.start();
    for (auto _ : state) {
        const Rows rows = w.desk->db().q(
            "SELECT * FROM cl_appointments WHERE starts_at BETWEEN ? AND ?", {from, to});
        benchmark::DoNotOptimize(rows.size());
    }
    g_day["baseline"] = double(t.nsecsElapsed()) / 1e6 / double(state.iterations());
}

// The indexed search must give the plain query's rows: the plain rows among its answer are
// the plain query's first rows, and all of them when the answer is below the limit. Names
// that tie keep no fixed order in either query, so rows are compared by name and count.
int checkSameRows() {
    World& w = world();
    int bad = 0;
    for (const QString& q : w.queries) {
        const Rows plain = w.clinic->searchPatientsPlain(q, 200);
        const Rows mine = w.clinic->searchPatients(q, 200);
        QSet<QString> plainMatch;
        const QString t = util::latinDigits(q.trimmed());
        const QString like = '%' + t + '%';
        for (const auto& r : w.desk->db().q(
                 "SELECT id FROM cl_patients WHERE deleted_at IS NULL AND (name LIKE ? OR phone "
                 "LIKE ? OR CAST(file_no AS TEXT) = ?)",
                 {like, like, t}))
            plainMatch.insert(util::s(r.value("id")));
        // Names that begin with the text come first in the indexed search: the rows that
        // only contain it are compared with the plain query's such rows.
        const QString f = PatientSearch::key(t);
        // So does a file whose number was typed, before those.
        const auto begins = [&](const Row& r) {
            const QString name = util::s(r.value("name"));
            return name.startsWith(t) || PatientSearch::key(name).startsWith(f) ||
                   util::s(r.value("file_no")) == t;
        };
        QStringList plainNames, shared;
        for (const auto& r : plain)
            if (!begins(r)) plainNames << util::s(r.value("name"));
        QSet<QString> mineIds;
        for (const auto& r : mine) {
            mineIds.insert(util::s(r.value("id")));
            if (!begins(r) && plainMatch.contains(util::s(r.value("id"))))
                shared << util::s(r.value("name"));
        }
        bool all = true;
        for (const auto& r : plain)
            all = all && mineIds.contains(util::s(r.value("id")));
        const bool ok = shared == plainNames.mid(0, shared.size()) && (mine.size() == 200 || all);
        if (!ok) {
            ++bad;
            std::fprintf(stderr, "rows differ for \"%s\": %lld plain, %lld indexed\n",
                         qPrintable(q), qint64(plain.size()), qint64(mine.size()));
        }
    }
    return bad;
}

} // namespace

BENCHMARK(BM_SearchIndexed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SearchPlainWithIndex)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SearchPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Day)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_DayRowsBaseline)->Unit(benchmark::kMillisecond)->Repetitions(5)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QElapsedTimer t;
    t.start();
    World& w = world();
    std::printf("fixture: %d patients, %d appointments, %lld queries, built in %.1f s\n", kPatients,
                kAppointments, qint64(w.queries.size()), double(t.elapsed()) / 1000);
    const int bad = checkSameRows();
    std::printf("same rows as the plain query: %s (%d of %lld differ)\n", bad ? "NO" : "yes", bad,
                qint64(w.queries.size()));
    benchmark::RunSpecifiedBenchmarks();
    const auto mine = g_search["indexed"], plain = g_search["plain"];
    std::printf("patient search p50: indexed %.2f ms, plain %.2f ms (plain / indexed = %.1fx)\n",
                mine.first, plain.first, plain.first / std::max(mine.first, 1e-9));
    std::printf("patient search p95: indexed %.2f ms, plain %.2f ms (plain / indexed = %.1fx)\n",
                mine.second, plain.second, plain.second / std::max(mine.second, 1e-9));
    const auto mineCpu = g_searchCpu["indexed"], plainCpu = g_searchCpu["plain"];
    std::printf("patient search processor time p50: indexed %.2f ms, plain %.2f ms; p95: "
                "indexed %.2f ms, plain %.2f ms\n",
                mineCpu.first, plainCpu.first, mineCpu.second, plainCpu.second);
    std::printf("plain query with the search index in place: p50 %.2f ms, p95 %.2f ms (processor "
                "%.2f / %.2f ms)\n",
                g_search["plain+index"].first, g_search["plain+index"].second,
                g_searchCpu["plain+index"].first, g_searchCpu["plain+index"].second);
    std::sort(g_slowest.begin(), g_slowest.end(), std::greater<>());
    std::printf("slowest indexed searches (processor ms):");
    for (size_t k = 0; k < std::min<size_t>(6, g_slowest.size()); ++k)
        std::printf(" \"%s\" %.1f", qPrintable(g_slowest[k].second), g_slowest[k].first);
    std::printf("\n");
    std::printf("Clinic::day: %.3f ms a call, bare rows %.3f ms (day / bare = %.2fx)\n",
                g_day["day"], g_day["baseline"], g_day["day"] / std::max(g_day["baseline"], 1e-9));
    benchmark::Shutdown();
    return bad ? 1 : 0;
}
