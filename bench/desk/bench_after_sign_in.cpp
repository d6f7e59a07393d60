// What a sign-in on the lock screen costs after the password check, against a loopback
// quorvel-server with the demo clinic: the application runs as a child process over a
// workstation linked to that clinic, signs a member in through the lock screen's fields and
// button, and reports, from the press of the button, when the check ended, the shell was
// shown, the first module's page was built, Desk::signIn returned, the first frame with that
// page was painted and grabbed, the interface thread was free again and the first
// synchronisation had ended, with the longest stall of the thread in its first seconds.
// For a returning doctor (the owner, whose offline verifier is on the device), a doctor new
// to the device (whose verifier is removed before each round: the server checks the
// password, then the device derives its verifier) and a returning receptionist (whose Today
// page and after-sync alerts read other rows than a doctor's), on two workstations:
// one holding the demo clinic, one holding besides it a clinic some years old (115,000 rows
// stored as pulled; the server does not have them, so its synchronisation brings nothing
// more than the demo's does). Each round also times
// the deliberately slow key derivation alone (in this process), the baseline of the run; the
// figures are the median with the minimum and the maximum over the rounds. Each child gets a
// home folder of its own, so each round makes the day's backup copy, as the first sign-in of
// a day does.
//   bench_after_sign_in                     (offscreen without DISPLAY, else that display)
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/desk/verifier.h"
#include "desk/core/schema/schema.h"
#include "desk/core/util/values.h"

#include "../support/demo_server.h"
#include "../support/medians.h"
#include "../support/samples.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRounds = 5;

// The moments a child reports, in its order, in milliseconds since the press.
constexpr std::array kMoments = {"checked", "shown",   "page", "returned",
                                 "painted", "grabbed", "free", "synced"};
constexpr std::array kMomentLabels = {
    "password checked",        "shell shown",   "first page built", "signIn returned",
    "frame painted with page", "frame grabbed", "interface free",   "first sync ended"};

struct Figures {
    std::array<bench::Samples, kMoments.size()> at;
    bench::Samples longest, stalled, checkOverDerivation, openOverCheck;
    QString landed;
};

// The members who sign in, in each round in this order.
struct Member {
    const char* label;
    QString email;
    bool forgotten; // the offline verifier is removed before: a first sign-in here
};
const Member kMembers[] = {
    {"doctor (the owner), returning", bench::kDemoOwner, false},
    {"doctor, new to the device", bench::kDemoDoctor, true},
    // Signed in first by the round that warms up, returning from then on.
    {"reception, returning", bench::kDemoReception, false},
};
constexpr std::size_t kMemberCount = std::size(kMembers);
const char* const kStationNames[] = {"demo clinic", "large clinic"};

// By workstation (the demo clinic, the large one) and member.
Figures g_figures[2][kMemberCount];
bench::Samples g_derive;

// A clinic some years old on top of the demo: patients, appointments over two years with
// today's in every status, visits with follow-ups, invoices and payments, all stored as
// pulled (nothing waits to be sent).
void fillLarge(LocalDb& db) {
    constexpr int kPatients = 20000, kAppointments = 40000, kVisits = 25000, kInvoices = 15000;
    constexpr int kDays = 730, kPerDay = kAppointments / kDays;
    const QStringList todays = {"booked", "arrived", "in_room", "done", "no_show", "cancelled"};
    const QDate today = QDate::currentDate();
    QStringList patients, appointments;
    db.batch([&](LocalDb::Tx& t) {
        for (int k = 0; k < kPatients; ++k)
            patients << db.insert("cl_patients",
                                  {{"name", QStringLiteral("مريض تجريبي %1").arg(k)},
                                   {"file_no", 1000 + k},
                                   {"phone", QStringLiteral("09%1").arg(10000000 + k)},
                                   {"gender", k % 2 ? "f" : "m"},
                                   {"birth_date", "1990-05-17"}},
                                  &t);
        for (int k = 0; k < kAppointments; ++k) {
            const int offset = k / kPerDay - kDays / 2;
            const QDateTime at(today.addDays(offset), QTime(9, 0).addSecs((k % kPerDay) * 600));
            const QString status = offset < 0    ? QStringLiteral("done")
                                   : offset == 0 ? todays[k % todays.size()]
                                                 : QStringLiteral("booked");
            appointments << db.insert("cl_appointments",
                                      {{"patient_id", patients[(k * 7) % kPatients]},
                                       {"starts_at", util::toUtcText(at)},
                                       {"ends_at", util::toUtcText(at.addSecs(600))},
                                       {"status", status},
                                       {"queue_no", k % kPerDay + 1}},
                                      &t);
        }
        for (int k = 0; k < kVisits; ++k) {
            const int a = (k * kAppointments) / kVisits;
            const QDate day = today.addDays(a / kPerDay - kDays / 2);
            db.insert("cl_visits",
                      {{"patient_id", patients[(a * 7) % kPatients]},
                       {"appointment_id", appointments[a]},
                       {"status", "done"},
                       {"started_at", util::toUtcText(QDateTime(day, QTime(10, 0)))},
                       {"finished_at", util::toUtcText(QDateTime(day, QTime(10, 20)))},
                       {"complaint", "ألم في الضرس السفلي الأيسر"},
                       {"follow_up_on", day.addDays(14).toString("yyyy-MM-dd")}},
                      &t);
        }
        for (int k = 0; k < kInvoices; ++k) {
            const QString id = db.insert("cl_invoices",
                                         {{"patient_id", patients[(k * 11) % kPatients]},
                                          {"appointment_id", appointments[(k * 3) % kAppointments]},
                                          {"number", 5000 + k},
                                          {"total", 25000},
                                          {"paid", 25000}},
                                         &t);
            db.insert("cl_payments",
                      {{"patient_id", patients[(k * 11) % kPatients]},
                       {"invoice_id", id},
                       {"amount", 25000},
                       {"method", "cash"}},
                      &t);
        }
        for (const TableDef& table : Schema::forKind())
            db.exec(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET _dirty = 0"));
    });
}

// One workstation linked to the demo clinic, filled by its first synchronisation, and
// closed again: each child opens it as the application does.
struct Station {
    QTemporaryDir dir;
    Station(const bench::DemoServer& server, bool large) {
        std::unique_ptr<Desk> desk = server.linkedDesk(dir.path());
        if (large) fillLarge(desk->db());
    }
    // Removes the member's offline verifier, so the next sign-in is the member's first here.
    void forget(const QString& email) const {
        std::unique_ptr<Desk> desk = Desk::bootAt(clinicProduct(), dir.path());
        desk->db().put(kv::passwordPrefix + email.trimmed().toLower(), std::nullopt);
    }
};

struct Run {
    QTemporaryDir shots;
    bench::DemoServer server{
        qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT))};
    Station demo{server, false}, large{server, true};
};

Run* g_run = nullptr;

// Runs one child signing `email` in; throws when it fails.
std::array<long long, kMoments.size() + 2> runChild(const Station& station, const QString& email,
                                                    QString& landed) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVEL_DATA_DIR"), station.dir.path());
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("USERPROFILE"), home.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    const QString shot = g_run->shots.filePath(QStringLiteral("after-sign-in.bmp"));
    child.start(QStringLiteral(QUORVEL_AFTER_SIGN_IN_APP), {email, bench::kDemoPassword, shot});
    if (!child.waitForFinished(90'000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("child failed:\n" + child.readAllStandardError().toStdString());
    const QByteArray out = child.readAllStandardOutput();
    const int at = out.lastIndexOf("after ");
    std::array<long long, kMoments.size() + 2> v{};
    char where[64] = {};
    if (at < 0 || std::sscanf(out.constData() + at,
                              "after checked %lld shown %lld page %lld returned %lld painted "
                              "%lld grabbed %lld free %lld synced %lld longest %lld stalled "
                              "%lld landed %63s",
                              &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                              where) != 11)
        throw std::runtime_error("no report from the child:\n" + out.toStdString());
    landed = QString::fromLatin1(where);
    return v;
}

double derivationMs() {
    const QString salt = QStringLiteral("c2FsdC1vZi1zaXh0ZWVuLWI=");
    QElapsedTimer t;
    t.start();
    benchmark::DoNotOptimize(OfflineVerifier::derive(bench::kDemoOwner, bench::kDemoPassword, salt,
                                                     OfflineVerifier::kRounds));
    return double(t.nsecsElapsed()) / 1e6;
}

void record(Figures& f, const std::array<long long, kMoments.size() + 2>& v, double derive,
            const QString& landed) {
    for (std::size_t k = 0; k < kMoments.size(); ++k)
        f.at[k].add(double(v[k]));
    f.longest.add(double(v[kMoments.size()]));
    f.stalled.add(double(v[kMoments.size() + 1]));
    f.checkOverDerivation.add(double(v[0]) - derive);
    // From the check to the first frame the member sees.
    f.openOverCheck.add(double(v[4] - v[0]));
    f.landed = landed;
}

void round(bool recorded) {
    const double derive = derivationMs();
    if (recorded) g_derive.add(derive);
    const Station* stations[] = {&g_run->demo, &g_run->large};
    for (int s = 0; s < 2; ++s)
        for (std::size_t m = 0; m < kMemberCount; ++m) {
            if (kMembers[m].forgotten) stations[s]->forget(kMembers[m].email);
            QString landed;
            const auto moments = runChild(*stations[s], kMembers[m].email, landed);
            if (recorded) record(g_figures[s][m], moments, derive, landed);
        }
}

void BM_AfterSignIn(benchmark::State& state) {
    // Warms the file cache and makes the station's first backup-free start.
    round(false);
    for (auto _ : state)
        round(true);
}

void printFigures(const char* name, const Figures& f) {
    std::printf("%s (lands on \"%s\"), ms since the press:\n", name, qPrintable(f.landed));
    for (std::size_t k = 0; k < kMoments.size(); ++k)
        f.at[k].print(kMomentLabels[k], "%8.0f");
    f.checkOverDerivation.print("check beyond one derivation", "%+8.0f");
    f.openOverCheck.print("check to the painted frame", "%8.0f");
    f.longest.print("longest stall in the first 4 s", "%8.0f");
    f.stalled.print("stalls summed", "%8.0f");
}

} // namespace

BENCHMARK(BM_AfterSignIn)->Unit(benchmark::kMillisecond)->Iterations(kRounds)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Run run;
    g_run = &run;
    bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (g_derive.empty()) return 0;
    std::printf("\nafter the sign-in is pressed (platform %s), %d rounds:\n",
                qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                    ? "xcb"
                    : qgetenv("QT_QPA_PLATFORM").constData(),
                kRounds);
    g_derive.print("key derivation alone (baseline)", "%8.0f ms");
    for (int s = 0; s < 2; ++s)
        for (std::size_t m = 0; m < kMemberCount; ++m) {
            const std::string name = std::string(kStationNames[s]) + ", " + kMembers[m].label;
            printFigures(name.c_str(), g_figures[s][m]);
        }
    return 0;
}
