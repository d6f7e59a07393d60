// The first frame: from the start of the process to the first screen on screen and grabbed
// (written as BMP), for the setup screen (a new workstation) and the lock screen (a linked
// one), against a bare Qt window of the same size doing the same grab, all measured in the
// same run as child processes, so that loading the libraries counts. Each round runs the
// three children one after the other; the figures are the median with the minimum and the
// maximum over the rounds, the differences are taken within each round. Also printed: the
// processor time each child had used at its first frame, and the shared libraries it had
// mapped then. The aim is the bare window + 60 ms.
//   bench_first_frame                       (offscreen without DISPLAY, else that display)
#include "clinic/core/product/clinic_product.h"
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"

#include "../support/medians.h"
#include "../support/samples.h"
#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr int kRounds = 12;
constexpr double kAimMs = 60;

struct Frame {
    double ms = 0;    // process start to the grab written
    double cpuMs = 0; // processor time of the child by then
    int libs = 0;     // shared libraries mapped by then
};

struct Figures {
    bench::Samples ms, cpuMs, libs, overBare;
};

Figures g_bare, g_setup, g_lock;

// Runs one child and reads its report; throws when it fails.
Frame runChild(const QString& program, const QString& dataDir, const QString& shot) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!dataDir.isEmpty()) env.insert(QStringLiteral("QUORVEL_DATA_DIR"), dataDir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const auto start = std::chrono::steady_clock::now().time_since_epoch();
    child.start(program, {shot});
    if (!child.waitForFinished(60'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("child failed: " + program.toStdString() + "\n" +
                                 child.readAllStandardError().toStdString());
    long long frameNs = 0, cpuNs = 0;
    int libs = 0;
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.lastIndexOf("frame ");
    if (at < 0 || std::sscanf(out.constData() + at, "frame %lld cpu %lld libs %d", &frameNs, &cpuNs,
                              &libs) != 3)
        throw std::runtime_error("no frame reported by " + program.toStdString());
    const long long startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start).count();
    return {double(frameNs - startNs) / 1e6, double(cpuNs) / 1e6, libs};
}

void record(Figures& f, const Frame& frame, std::optional<double> bareMs) {
    f.ms.add(frame.ms);
    f.cpuMs.add(frame.cpuMs);
    f.libs.add(frame.libs);
    if (bareMs) f.overBare.add(frame.ms - *bareMs);
}

// The two workstations: a new one (setup screen) and a linked one (lock screen).
struct Stations {
    QTemporaryDir fresh, linked, shots;

    Stations() {
        auto desk = Desk::bootAt(clinicProduct(), linked.path());
        LocalDb& db = desk->db();
        db.putJson(kv::link, QJsonObject{{"server", "http://127.0.0.1:9"},
                                         {"device_id", "bench-device"},
                                         {"token", "bench-token"}});
        db.putJson(kv::workspace,
                   QJsonObject{{"id", 1}, {"name", "عيادة الشفاء"}, {"slug", "shifa"}});
        db.putJson(kv::members,
                   QJsonObject{{"list", QJsonArray{QJsonObject{{"id", 1},
                                                               {"name", "سامر خليل"},
                                                               {"email", "owner@shifa.example"},
                                                               {"role", "owner"}}}}});
        db.put(kv::lastEmail, QStringLiteral("owner@shifa.example"));
    }
};

Stations* g_stations = nullptr;

void round(bool recorded) {
    const QString shot = g_stations->shots.filePath(QStringLiteral("frame.bmp"));
    const Frame bare = runChild(QStringLiteral(QUORVEL_FRAME_BARE), QString(), shot);
    const Frame setup = runChild(QStringLiteral(QUORVEL_FRAME_APP), g_stations->fresh.path(), shot);
    const Frame lock = runChild(QStringLiteral(QUORVEL_FRAME_APP), g_stations->linked.path(), shot);
    if (!recorded) return;
    record(g_bare, bare, std::nullopt);
    record(g_setup, setup, bare.ms);
    record(g_lock, lock, bare.ms);
}

void BM_FirstFrames(benchmark::State& state) {
    // Creates the new workstation's database and warms the file cache once.
    round(false);
    for (auto _ : state)
        round(true);
}

void printFigures(const char* name, const Figures& f) {
    std::printf("%s\n", name);
    f.ms.print("first frame", "%8.1f ms");
    f.overBare.print("over the bare window", "%+8.1f ms");
    f.cpuMs.print("processor time by then", "%8.1f ms");
    f.libs.print("shared libraries mapped", "%8.0f");
}

} // namespace

BENCHMARK(BM_FirstFrames)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Stations stations;
    g_stations = &stations;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_bare.ms.empty()) return 0;
    std::printf("\nfirst frame, process start to the grab written (platform %s), %d rounds:\n",
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                    ? "xcb"
                    : qgetenv("QT_QPA_PLATFORM").constData(),
                kRounds);
    printFigures("bare Qt window", g_bare);
    printFigures("setup screen", g_setup);
    printFigures("lock screen", g_lock);
    for (const auto& [name, f] : {std::pair{"setup", &g_setup}, std::pair{"lock", &g_lock}})
        std::printf("%s screen: %+.1f ms over the bare window (aim %+.0f ms): %s\n", name,
                    f->overBare.median(), kAimMs,
                    f->overBare.median() <= kAimMs ? "met" : "not met");
    return 0;
}
