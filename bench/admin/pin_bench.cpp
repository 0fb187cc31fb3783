// One administrator PIN check at the round count new hashes use: OpenSSL's PBKDF2-HMAC-SHA256,
// as the console runs it (on a worker), beside Qt's QPasswordDigestor for the same rounds. The
// count is chosen so that one check takes about a quarter of a second here: slow enough that an
// offline guesser pays for every PIN, quick enough that the administrator barely waits.
//
//   build/bin/pin_bench [--benchmark_repetitions=N]
#include "common/paired_reporter.h"

#include "console/admin/admin_pin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPasswordDigestor>

#include <benchmark/benchmark.h>

using namespace vantorel::console;

namespace {

void BM_PinCheck_OpenSsl(benchmark::State& state)
{
    const QString stored = admin_pin::hashPin(QStringLiteral("2468"), admin_pin::kIterations);
    for (auto _ : state)
        benchmark::DoNotOptimize(admin_pin::matches(QStringLiteral("2468"), stored));
    state.counters["rounds"] = admin_pin::kIterations;
}

void BM_PinCheck_QPasswordDigestor(benchmark::State& state)
{
    const QByteArray salt(16, 's');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "2468", salt, admin_pin::kIterations, 32));
    state.counters["rounds"] = admin_pin::kIterations;
}

BENCHMARK(BM_PinCheck_OpenSsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PinCheck_QPasswordDigestor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return vantorel::bench::runPaired(argc, argv, {{"BM_PinCheck_OpenSsl", "BM_PinCheck_QPasswordDigestor", ""}});
}
