// Fifty workstations against one quorvel-server over loopback, all at once. Each is
// linked with its own device token and keeps its own connection; each synchronises a few
// times, two seconds apart like a workstation's change timer: it pushes a batch of 200
// new rows, then pulls every page of changes after its cursor. Printed: the push latency
// (median and 95th percentile), rows pushed and pulled per second, and the rows a
// workstation never received (the run fails unless that is 0). The baseline, measured in
// the same run, is a single workstation doing the same alone; the ratios say how much
// slower a push gets in the crowd. Every figure is the median of the iterations, with the
// minimum and maximum beside it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// With these values a full run pushes 50 × 4 × 200 = 40,000 rows. rowId keeps three decimal digits
// each for round and row, so kRounds and kBatch must not exceed 1000.
constexpr int kWorkstations = 50;
constexpr int kRounds = 4;
constexpr int kBatch = 200;
constexpr auto kPause = std::chrono::seconds(2);
constexpr int kIterations = 3;

// Owns the server process and its data. dir is declared before proc, so the directory outlives the
// process that uses it.
struct Server {
    QTemporaryDir dir;
    QProcess proc;
    int port = 0;

    Server() {
        const QString bin =
            qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT));
        QProcess demo;
        // Fills the data directory first, and is waited for before the real server starts on the
        // same directory. The password has to match the one stations() pairs with.
        demo.start(bin, {"demo", "--data", dir.path(), "--password", "bench-password",
                         "--kdf-iterations", "1000", "--no-clinic"});
        demo.waitForFinished(60000);
        // Port 0 lets the system choose a free port, which is then read from the server's output.
        proc.start(bin, {"serve", "--data", dir.path(), "--port", "0"});
        proc.waitForStarted();
        QByteArray line;
        // Output can arrive in pieces, so it is gathered until a full line is there or nothing
        // comes for ten seconds.
        while (!line.contains('\n') && proc.waitForReadyRead(10000))
            line += proc.readAllStandardOutput();
        port = line.mid(line.lastIndexOf(':') + 1).trimmed().toInt();
    }
    ~Server() {
        proc.terminate();
        proc.waitForFinished(10000);
    }
};

// Started on first use. stations() calls this while building its own list, so the server is
// complete before the list and, as statics are destroyed in reverse, is stopped after the list's
// clients are gone.
Server& server() {
    static Server s;
    return s;
}

// 26 lower-case Crockford characters: iteration tag, workstation, round and row.
std::string rowId(char tag, int station, int round, int row) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "01j9%c%021d", tag, station * 1000000 + round * 1000 + row);
    return buf;
}

// The row's place among all rows of the iteration, or -1 when it is not one of them.
int rowIndex(const std::string& id, char tag) {
    if (id.size() != 26 || id.compare(0, 4, "01j9") != 0 || id[4] != tag) return -1;
    const long n = std::stol(id.substr(5));
    const long station = n / 1000000, round = n / 1000 % 1000, row = n % 1000;
    if (station >= kWorkstations || round >= kRounds || row >= kBatch) return -1;
    return int((station * kRounds + round) * kBatch + row);
}

std::string pushBody(char tag, int station, int round) {
    std::string rows;
    for (int i = 0; i < kBatch; ++i) {
        const QJsonObject row{{"id", QString::fromStdString(rowId(tag, station, round, i))},
                              {"patient_id", "01j9p000000000000000000001"},
                              {"starts_at", "2025-03-02 10:00:00"},
                              {"ends_at", "2025-03-02 10:20:00"},
                              {"status", "booked"},
                              {"queue_no", i % 40},
                              {"notes", "مراجعة دورية بعد المعالجة"},
                              {"created_at", "2025-03-01 09:00:00"},
                              {"updated_at", "2025-03-01 09:00:00"}};
        // The first row opens the array and later ones are separated by commas; the closing
        // bracket is added at the return, so a batch needs at least one row.
        rows += rows.empty() ? "[" : ",";
        rows += QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString();
    }
    return R"({"tables":{"cl_appointments":)" + rows + "]}}";
}

// The text of a simple JSON field's value in a page, without parsing the whole page.
std::string field(const std::string& page, const std::string& key, char open, char close) {
    const std::string marker = "\"" + key + "\":" + std::string(1, open);
    const size_t at = page.find(marker);
    if (at == std::string::npos) return {};
    const size_t end = page.find(close, at + marker.size());
    if (end == std::string::npos) return {};
    const size_t from = open == '"' ? at + marker.size() : at + marker.size() - 1;
    return page.substr(from, end - from + (open == '"' ? 0 : 1));
}

// The state of one workstation. During a run just its own thread touches it, so no locking is
// needed; run() prepares it before the threads start and reads it after they are joined.
struct Station {
    int index = 0;
    std::string token;
    // Kept from one run to the next, so a later pull asks just for what came after it.
    std::string cursor;
    std::unique_ptr<httplib::Client> http;
    httplib::Headers headers;
    std::vector<double> pushMs;
    // One flag per row of the current run, indexed by rowIndex. A row received twice raises pulled
    // twice but sets its flag once.
    std::vector<char> seen;
    long pulled = 0;
    bool failed = false;

    // Pulls every page after the cursor; marks the iteration's rows it receives.
    void pull(char tag) {
        std::string resume;
        // Taken from the first page but stored in cursor just after the last one. A pull that
        // fails midway therefore leaves the old cursor, and the next pull starts again from there.
        std::string next;
        do {
            std::string path = "/api/desktop/changes";
            char sep = '?';
            if (!cursor.empty()) {
                path += "?since=" + cursor;
                sep = '&';
            }
            // The resume value is a JSON object sent back as received, and its braces and quotes
            // have to be percent-encoded in a URL. sep is '&' when since is already present, else
            // '?'.
            if (!resume.empty())
                path += sep + std::string("resume=") +
                        QUrl::toPercentEncoding(QString::fromStdString(resume)).toStdString();
            const auto r = http->Get(path, headers);
            // r is empty when there was no HTTP answer at all, so it must be tested before the
            // status.
            if (!r || r->status != 200) {
                failed = true;
                return;
            }
            const std::string& page = r->body;
            if (resume.empty()) next = field(page, "cursor", '"', '"');
            for (size_t at = page.find("\"id\":\""); at != std::string::npos;
                 at = page.find("\"id\":\"", at + 1)) {
                // Accepts the match just where a key can stand, directly after a brace or a comma.
                // The test for 0 comes first because page[at - 1] would otherwise read before the
                // start.
                if (at == 0 || (page[at - 1] != '{' && page[at - 1] != ',')) continue;
                const int i = rowIndex(page.substr(at + 6, 26), tag);
                if (i < 0) continue;
                // The index fits because run() sizes seen for its count of stations, and just
                // those stations push rows under this tag.
                seen[size_t(i)] = 1;
                ++pulled;
            }
            // An empty result means there is no further page and ends the loop.
            resume = field(page, "next", '{', '}');
        } while (!resume.empty());
        cursor = next;
    }
};

// Pairs the full set once, even when the baseline runs first with one station. The list is never
// resized afterwards, so the references held by the threads in run() stay valid.
std::vector<Station>& stations() {
    static std::vector<Station> list = [] {
        std::vector<Station> out(kWorkstations);
        Server& s = server();
        for (int i = 0; i < kWorkstations; ++i) {
            Station& st = out[size_t(i)];
            st.index = i;
            st.http = std::make_unique<httplib::Client>("127.0.0.1", s.port);
            st.http->set_keep_alive(true);
            // Generous, because a request may wait long while fifty stations are being served.
            st.http->set_read_timeout(120, 0);
            const QJsonObject body{{"email", "owner@shifa.example"},
                                   {"password", "bench-password"},
                                   {"workspace", "shifa-dental"},
                                   {"device_name", QStringLiteral("bench %1 — Clinic").arg(i)}};
            const auto r =
                st.http->Post("/api/desktop/pair", QJsonDocument(body).toJson().toStdString(),
                              "application/json");
            // Without an answer the token stays empty, which run() turns into a failed station
            // instead of stopping here.
            if (r)
                st.token = QJsonDocument::fromJson(QByteArray::fromStdString(r->body))["token"]
                               .toString()
                               .toStdString();
            st.headers = {{"Authorization", "Bearer " + st.token}};
        }
        return out;
    }();
    return list;
}

struct Outcome {
    double p50 = 0;
    double p95 = 0;
    double pushRowsPerSecond = 0;
    double pullRowsPerSecond = 0;
    long missing = 0;
    bool failed = false;
};

// Nearest rank, on a copy because it sorts. For the 200 pushes of a full run the 95th percentile
// is index int(0.95 × 199 + 0.5) = 189. With the baseline's 4 pushes it is index 3, the slowest
// one.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One run of `count` workstations, all starting at the same moment.
Outcome run(int count, char tag) {
    std::vector<Station>& list = stations();
    for (int i = 0; i < count; ++i) {
        Station& st = list[size_t(i)];
        st.pushMs.clear();
        st.seen.assign(size_t(count) * kRounds * kBatch, 0);
        // Set before the catch-up pull, which may itself set failed; the other order would wipe
        // that out.
        st.failed = st.token.empty();
        st.pull(tag); // catch up with everything before this run
        // Cleared after the catch-up, so the pull rate counts this run alone.
        st.pulled = 0;
    }
    // Counts the station threads and not the main thread, which just joins them.
    std::latch start(count);
    std::latch pushed(count);
    const auto began = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        Station& st = list[size_t(i)];
        threads.emplace_back([&st, &start, &pushed, tag] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                // Built before the clock is read, so composing the JSON is not part of the push
                // latency.
                const std::string body = pushBody(tag, st.index, round);
                const auto t0 = Clock::now();
                const auto r =
                    st.http->Post("/api/desktop/push", st.headers, body, "application/json");
                st.pushMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!r || r->status != 200) st.failed = true;
                st.pull(tag);
                // There is no pause after the last round, so four rounds hold three pauses, at
                // least six seconds per run.
                if (round + 1 < kRounds) std::this_thread::sleep_for(kPause);
            }
            // The final pull must not start until the last station has pushed, or rows still on
            // their way would count as missing. A failure just sets a flag and does not leave the
            // loop; a thread returning early would keep the others waiting here forever.
            pushed.arrive_and_wait();
            st.pull(tag); // what the others pushed after this workstation's last pull
        });
    }
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    Outcome out;
    std::vector<double> all;
    long pulled = 0;
    for (int i = 0; i < count; ++i) {
        const Station& st = list[size_t(i)];
        all.insert(all.end(), st.pushMs.begin(), st.pushMs.end());
        pulled += st.pulled;
        // Counted per station: one row that three stations lack adds 3.
        out.missing += long(std::count(st.seen.begin(), st.seen.end(), 0));
        out.failed = out.failed || st.failed;
    }
    out.p50 = percentile(all, 0.5);
    out.p95 = percentile(all, 0.95);
    // The seconds include the pauses, so this is the rate of the schedule and not the server's
    // limit. With at least 6 s per run, one station stays below 800 / 6 ≈ 133 rows/s and fifty
    // below about 6,667.
    out.pushRowsPerSecond = double(count) * kRounds * kBatch / seconds;
    out.pullRowsPerSecond = double(pulled) / seconds;
    return out;
}

struct Spread {
    double median, min, max;
};

// Needs at least one value. An even count takes the upper of the two middle values; the three runs
// of measure() give index 1.
Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// Written by the one-station benchmark and read by the other. It stays 0 when a filter leaves the
// baseline out, and the ratios are then omitted.
Spread g_baselineP50{0, 0, 0};
// Moves on with each run. Two benchmarks of three runs use a to f.
char g_tag = 'a';

void report(benchmark::State& state, const char* name, const std::vector<double>& values) {
    const Spread s = spread(values);
    state.counters[std::string(name) + "_med"] = s.median;
    state.counters[std::string(name) + "_min"] = s.min;
    state.counters[std::string(name) + "_max"] = s.max;
}

// Does its own repetitions inside one benchmark iteration, so that the median, minimum and maximum
// over the runs end up as counters of a single result line.
void measure(benchmark::State& state, int count) {
    std::vector<double> p50, p95, pushRate, pullRate;
    long missing = 0;
    for (auto _ : state) {
        for (int i = 0; i < kIterations; ++i) {
            const Outcome o = run(count, g_tag++);
            // SkipWithError marks the result as failed but does not leave this inner loop, so the
            // remaining runs still take place.
            if (o.failed) state.SkipWithError("a push or pull failed");
            missing += o.missing;
            p50.push_back(o.p50);
            p95.push_back(o.p95);
            pushRate.push_back(o.pushRowsPerSecond);
            pullRate.push_back(o.pullRowsPerSecond);
        }
    }
    if (missing > 0) state.SkipWithError("a workstation never received some rows");
    report(state, "push_p50_ms", p50);
    report(state, "push_p95_ms", p95);
    report(state, "push_rows/s", pushRate);
    report(state, "pull_rows/s", pullRate);
    state.counters["rows_missing"] = double(missing);
    if (count == 1) {
        g_baselineP50 = spread(p50);
    } else if (g_baselineP50.median > 0) {
        // Median against median: 30 ms in the crowd and 10 ms alone give 3.
        state.counters["p50_vs_alone"] = spread(p50).median / g_baselineP50.median;
        state.counters["p95_vs_alone"] = spread(p95).median / g_baselineP50.median;
    }
}

// The baseline: one workstation alone.
void BM_OneWorkstation(benchmark::State& state) {
    measure(state, 1);
}

void BM_FiftyWorkstations(benchmark::State& state) {
    measure(state, kWorkstations);
}

} // namespace

// Registered first because benchmarks run in this order and the crowd needs the baseline's figure.
// One iteration is enough, as measure() repeats the run itself.
BENCHMARK(BM_OneWorkstation)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FiftyWorkstations)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    // No event loop is started; the server's QProcess is driven by its blocking waitFor calls.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
