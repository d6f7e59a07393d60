// The push of a clinic imported from a spreadsheet against the pull of the same rows, side by
// side in one run: a workstation imports patients from a CSV file (the rules of `patient
// import`), pushes them to a loopback quorvel-server, and a second workstation then pulls
// them in its first synchronisation. Each iteration starts from a fresh server. The figure
// that matters is the ratio push / pull. QUORVEL_BENCH_PATIENTS sets the number of patients
// (100,000 unless told).
#include "clinic/core/product/clinic_product.h"
#include "clinic/core/repo/clinic.h"
#include "clinic/core/repo/patient_import.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/testing/desk_probe.h"

#include "../support/samples.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

// Both strings must stay the same for the whole run: the password given to the server's demo step
// is the one each workstation links with.
const QString kPassword = QStringLiteral("bench-password");
const QString kSlug = QStringLiteral("shifa-dental");

// Blocks the caller on a nested Qt event loop until the task ends, so network replies and timers
// are still served. It needs a running application object.
template <class T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// An unset, non-numeric, zero or negative value falls back to 100000, so the file always has at
// least one patient.
int patientCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVEL_BENCH_PATIENTS", &ok);
    return ok && n > 0 ? n : 100000;
}

// A spreadsheet's worth of patients, as a clinic exports them from its old program.
QByteArray csv(int n) {
    QByteArray out = "name,phone,birth_date,gender,allergies,address,notes\n";
    // Each row differs in name and phone. For k = 29 the phone is 0950000029, the birth date
    // 1985-03-02 and the gender f; the day stays within 1 to 28.
    for (int k = 0; k < n; ++k)
        out += QStringLiteral("مريض مستورد %1,09%2,1985-03-%3,%4,البنسلين,دمشق - المزة,ملف قديم\n")
                   .arg(k)
                   .arg(50000000 + k)
                   .arg(1 + k % 28, 2, 10, QLatin1Char('0'))
                   .arg(k % 2 ? "f" : "m")
                   .toUtf8();
    return out;
}

// Fills a temporary directory with one process, then serves it with another. The directory is
// declared first, so it is removed last, after the process that uses it.
struct Server {
    QTemporaryDir dir;
    QProcess process;
    QString url;
    Server() {
        const QString bin =
            qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT));
        QProcess demo;
        demo.start(bin, {"demo", "--data", dir.path(), "--password", kPassword, "--kdf-iterations",
                         "1000", "--no-clinic"});
        // The serving process opens the same directory, so the demo step has to finish first; it
        // gets up to two minutes.
        demo.waitForFinished(120000);
        process.start(bin, {"serve", "--data", dir.path(), "--port", "0"});
        process.waitForStarted();
        QByteArray line;
        // Port 0 lets the system pick a free port, so the address is known only from the first
        // line printed. Output can arrive in pieces, hence the loop, which gives up after ten
        // seconds of silence.
        while (!line.contains('\n') && process.waitForReadyRead(10000))
            line += process.readAllStandardOutput();
        url = QString::fromUtf8(line.left(line.indexOf('\n')).mid(int(strlen("listening on "))))
                  .trimmed();
    }
    ~Server() {
        process.kill();
        process.waitForFinished(5000);
    }
};

std::unique_ptr<Desk> linked(const QString& dir, const QString& email, const QString& url) {
    auto desk = Desk::bootAt(clinicProduct(), dir);
    run(desk->link(email, url, kPassword, kSlug));
    return desk;
}

bench::Samples g_import, g_push, g_pull, g_ratio;
qint64 g_rows = 0;

void BM_PushImportedThenPull(benchmark::State& state) {
    const QByteArray file = csv(patientCount());
    for (auto _ : state) {
        const Server server;
        QTemporaryDir first, second;
        auto desk = linked(first.path(), QStringLiteral("owner@shifa.example"), server.url);
        // The first synchronisation and one more run before the clock starts, so that work left
        // from linking does not count as push time.
        run(desk->firstSync());
        desk->stopLoop();
        run(desk->syncNow());
        Clinic clinic(*desk);

        QElapsedTimer t;
        t.start();
        const PatientImport::Result read = PatientImport::read(file);
        desk->db().tx([&](LocalDb::Tx&) {
            for (const auto& v : read.valid)
                clinic.savePatient(v.values);
        });
        g_import.add(t.nsecsElapsed() / 1e9);
        // Read between the import and the push, while the new rows are still waiting to be sent.
        // The count serves the rate and the check on the second workstation.
        g_rows = desk->db().pending();

        t.start();
        run(desk->syncNow());
        const double push = t.nsecsElapsed() / 1e9;
        g_push.add(push);

        auto other = linked(second.path(), QStringLiteral("doctor@shifa.example"), server.url);
        // The clock restarts after linking, so the pull figure leaves out the boot and the link.
        t.start();
        run(other->firstSync());
        other->stopLoop();
        const double pull = t.nsecsElapsed() / 1e9;
        g_pull.add(pull);
        // Taken within one iteration, where both sides met the same server: a push of 12 s and a
        // pull of 8 s give 1.5.
        g_ratio.add(push / pull);
        // With manual time, only the push becomes the benchmark's own figure; import and pull
        // appear in the summary that main prints.
        state.SetIterationTime(push);
        if (other->db().scalar(QStringLiteral("SELECT COUNT(*) FROM cl_patients")) < g_rows)
            state.SkipWithError("the second workstation did not receive every patient");
    }
    state.counters["rows"] = double(g_rows);
    state.counters["push_rows_per_s"] = double(g_rows) / g_push.median();
}
BENCHMARK(BM_PushImportedThenPull)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nImported patients pushed, then pulled by a second workstation (%lld rows):\n",
                static_cast<long long>(g_rows));
    g_import.print("import (read + save)", "%8.2f s");
    g_push.print("push of the imported rows", "%8.2f s");
    g_pull.print("pull by a second workstation", "%8.2f s");
    g_ratio.print("push / pull", "%8.2f x");
    return 0;
}
