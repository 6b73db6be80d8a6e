// The check value that Open and Save take of a file's bytes as they pass: its cost on 50 MB held
// in memory, beside one pass that only reads the same bytes.
#include "BenchSupport.h"

#include "platform/CheckValue.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray& bytes() {
    static const QByteArray b = Bench::columnText(50 * Bench::MB).toUtf8();
    return b;
}

void Check(benchmark::State& state) {
    const QByteArray& b = bytes();
    // In blocks of the reader's size, as Open takes it.
    constexpr qsizetype Block = 256 * 1024;
    for (auto _ : state) {
        CheckValue check;
        for (qsizetype at = 0; at < b.size(); at += Block)
            check.add(QByteArrayView(b).sliced(at, std::min(Block, b.size() - at)));
        benchmark::DoNotOptimize(check.value());
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}

void Sum(benchmark::State& state) {
    const QByteArray& b = bytes();
    for (auto _ : state) {
        quint64 sum = 0;
        for (const char c : b)
            sum += quint8(c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}

} // namespace

BENCHMARK(Check)->Name("Check/50MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sum)->Name("Check/50MB/byte sum")->Unit(benchmark::kMillisecond)->UseRealTime();
