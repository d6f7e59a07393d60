// Throughput of quorvel-server over loopback: pushing 20,000 rows in the workstation's
// batches of 400, and pulling 100,000 rows page by page. A raw SQLite insert of the
// same rows in one transaction is the baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kPushRows = 20000;
constexpr int kPullRows = 100000;
constexpr int kBatch = 400;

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
                         "--kdf-iterations", "1000"});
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
};

Server& server() {
    static Server s;
    return s;
}

QString rowId(int i, char tag) {
    // 26 lower-case Crockford characters, unique per row.
    QString id = QStringLiteral("01j9") + QString(1, QLatin1Char(tag)) +
                 QString::number(i).rightJustified(21, QLatin1Char('0'));
    return id;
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

void BM_PushRows(benchmark::State& state) {
    Server& s = server();
    const std::string token = s.pair("shifa-dental");
    std::vector<std::string> bodies;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bodies.clear();
        for (int from = 0; from < kPushRows; from += kBatch)
            bodies.push_back(pushBody(from, kBatch, char('a' + round)));
        ++round;
        state.ResumeTiming();
        for (const auto& b : bodies)
            if (!push(token, b)) state.SkipWithError("push failed");
    }
    state.counters["rows/s"] = benchmark::Counter(double(kPushRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_PullRows(benchmark::State& state) {
    Server& s = server();
    const std::string token = s.pair("shifa-family");
    for (int from = 0; from < kPullRows; from += 2000)
        if (!push(token, pushBody(from, 2000, 'z'))) state.SkipWithError("seeding failed");
    httplib::Headers h{{"Authorization", "Bearer " + token}};
    for (auto _ : state) {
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
        if (rows != kPullRows) state.SkipWithError("pull returned a different number of rows");
    }
    state.counters["rows/s"] = benchmark::Counter(double(kPullRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

// The floor: the same rows written straight into SQLite in one transaction.
void BM_SqliteBaseline(benchmark::State& state) {
    QTemporaryDir dir;
    std::vector<std::string> rows;
    for (int i = 0; i < kPushRows; ++i)
        rows.push_back(
            QJsonDocument(appointment(i, 'b')).toJson(QJsonDocument::Compact).toStdString());
    int round = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open((dir.path() + QStringLiteral("/base%1.db").arg(round++)).toUtf8().constData(),
                     &db);
        sqlite3_exec(
            db, "PRAGMA journal_mode=WAL; CREATE TABLE t (id TEXT PRIMARY KEY, data TEXT); BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr);
        for (int i = 0; i < kPushRows; ++i) {
            const std::string id = rowId(i, 'b').toStdString();
            sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, rows[size_t(i)].c_str(), -1, SQLITE_STATIC);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["rows/s"] = benchmark::Counter(double(kPushRows) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SqliteBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PushRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PullRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
