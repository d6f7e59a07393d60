// The offline sign-in verifier: the cost of one check with the PBKDF2-HMAC-SHA256 form
// (what a sign-in waits for, and what each guess costs an attacker holding the file) against
// the older form of 20,000 rounds of SHA-256, measured in the same run.
#include "desk/core/desk/verifier.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Both forms get the same email, password and salt, so the difference in time comes from the
// derivation alone.
const QString kEmail = QStringLiteral("doctor@clinic.example");
const QString kPassword = QStringLiteral("a-long-enough-password");
const QString kSalt = QStringLiteral("c2FsdC1vZi1zaXh0ZWVuLWI=");

// Median seconds per check, filled in by RatioReporter. Zero means that the benchmark has not
// reported.
double g_newSeconds = 0;
double g_oldSeconds = 0;

// The round count is the verifier's own constant, so a change to it shows up here without an edit.
// DoNotOptimize keeps the unused result from being discarded along with the work.
void BM_Pbkdf2Verifier(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            OfflineVerifier::derive(kEmail, kPassword, kSalt, OfflineVerifier::kRounds));
}

void BM_OldSha256Verifier(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(OfflineVerifier::legacyHash(kEmail, kPassword, kSalt));
}

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const double perIteration =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Takes just the median entry, which the library produces because the benchmarks are
            // repeated. With a single repetition there would be no such entry and the closing line
            // would not be printed.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
            // Matched by function name, so these strings must follow any renaming.
            if (run.benchmark_name().find("Pbkdf2") != std::string::npos)
                g_newSeconds = perIteration;
            if (run.benchmark_name().find("Old") != std::string::npos) g_oldSeconds = perIteration;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

BENCHMARK(BM_Pbkdf2Verifier)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();
// Ten checks per repetition, averaged by the library, steady the figure of the shorter
// measurement.
BENCHMARK(BM_OldSha256Verifier)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A filter on the command line can leave one side at zero; the test then skips the line and
    // avoids dividing by zero. As an example, 0.25 s against 0.01 s prints 250 ms, 4.0 guesses/s
    // and 25 times the old.
    if (g_newSeconds > 0 && g_oldSeconds > 0)
        std::printf("verifier check: %.0f ms (%.1f guesses/s on one core), older form %.1f ms; "
                    "the new form costs %.0f times the old\n",
                    g_newSeconds * 1000, 1 / g_newSeconds, g_oldSeconds * 1000,
                    g_newSeconds / g_oldSeconds);
    return 0;
}
