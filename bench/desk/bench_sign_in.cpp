// Where a sign-in's time goes, against a loopback quorvel-server: a returning member (the
// offline verifier is on this device) and a member's first sign-in here (the server checks
// the password, then the device derives its own verifier), each beside the deliberately slow
// key derivation measured alone in the same run, and the start of the synchronisation loop
// that both end with.
#include "clinic/core/product/clinic_product.h"
#include "desk/core/db/kv_keys.h"
#include "desk/core/db/local_db.h"
#include "desk/core/desk/desk.h"
#include "desk/core/desk/verifier.h"

#include "../support/demo_server.h"
#include "../support/samples.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString& kPassword = bench::kDemoPassword;
const QString& kOwner = bench::kDemoOwner;
const QString& kDoctor = bench::kDemoDoctor;

template <class T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

struct Fixture {
    QTemporaryDir deskDir;
    bench::DemoServer server{
        qEnvironmentVariable("QUORVEL_SERVER_BIN", QStringLiteral(QUORVEL_SERVER_BIN_DEFAULT))};
    std::unique_ptr<Desk> desk = server.linkedDesk(deskDir.path());
};

Fixture* g_fixture = nullptr;
bench::Samples g_derive, g_returning, g_first, g_loop;

void BM_Derivation(benchmark::State& state) {
    const QString salt = QStringLiteral("c2FsdC1vZi1zaXh0ZWVuLWI=");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(
            OfflineVerifier::derive(kOwner, kPassword, salt, OfflineVerifier::kRounds));
        g_derive.add(t.nsecsElapsed() / 1e9);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_Derivation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReturningSignIn(benchmark::State& state) {
    Desk& desk = *g_fixture->desk;
    for (auto _ : state) {
        desk.lock();
        QElapsedTimer t;
        t.start();
        run(desk.signIn(kOwner, kPassword));
        g_returning.add(t.nsecsElapsed() / 1e9);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        desk.stopLoop();
        run(desk.syncNow());
    }
}
BENCHMARK(BM_ReturningSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstSignInHere(benchmark::State& state) {
    Desk& desk = *g_fixture->desk;
    for (auto _ : state) {
        desk.lock();
        desk.db().put(kv::passwordPrefix + kDoctor, std::nullopt);
        QElapsedTimer t;
        t.start();
        run(desk.signIn(kDoctor, kPassword));
        g_first.add(t.nsecsElapsed() / 1e9);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        desk.stopLoop();
        run(desk.syncNow());
    }
}
BENCHMARK(BM_FirstSignInHere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What a sign-in does last: start the loop (its first synchronisation, the update check and
// the daily backup are started, not awaited).
void BM_StartLoop(benchmark::State& state) {
    Desk& desk = *g_fixture->desk;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        desk.startLoop();
        g_loop.add(t.nsecsElapsed() / 1e9);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        desk.stopLoop();
        run(desk.syncNow());
    }
}
BENCHMARK(BM_StartLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Fixture fixture;
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nSign-in against a loopback server:\n");
    g_derive.print("key derivation alone", "%8.3f s");
    g_returning.print("returning member's sign-in", "%8.3f s");
    g_first.print("first sign-in on this device", "%8.3f s");
    g_loop.print("start of the loop (not awaited)", "%8.3f s");
    std::printf("  returning sign-in beyond its derivation: %.3f s\n",
                g_returning.median() - g_derive.median());
    std::printf("  first sign-in beyond one derivation:     %.3f s\n",
                g_first.median() - g_derive.median());
    return 0;
}
