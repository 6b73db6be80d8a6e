#pragma once

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

// Shared by the benchmarks: sample texts, the process's memory, and registering a benchmark.
namespace Bench {

constexpr qsizetype MB = 1024 * 1024;

// `size` characters of 80-column lines, each ended by CR LF.
inline QString columnText(qsizetype size) {
    QString s;
    s.reserve(size);
    const QString line = QString::fromLatin1(
        "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.  ");
    while (s.size() + 82 <= size) {
        s += line;
        s += QLatin1String("\r\n");
    }
    while (s.size() < size)
        s += QLatin1Char('x');
    return s;
}

// One line of `size` '0' and '1' characters.
inline QString binaryLine(qsizetype size) {
    QString s(size, Qt::Uninitialized);
    unsigned x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = QLatin1Char((x >> 16) & 1 ? '1' : '0');
    }
    return s;
}

constexpr int NeedleMatches = 500'000;

// 50 MB of 104-character lines, NeedleMatches of them ending in the word "Needle" and the
// rest in ordinary text: what the Replace All rows replace.
inline QString needleLines() {
    const QString filler = QString::fromLatin1(
        "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.  "
        "0123456789abcdef");
    QString s;
    s.reserve(50 * MB);
    for (int i = 0; i < NeedleMatches; ++i) {
        s += filler;
        s += QLatin1String("Needle\r\n");
    }
    s += columnText(50 * MB - s.size());
    return s;
}

// A size in the process's /proc status, e.g. "VmRSS:", in MiB; 0 where it is not there.
inline double statusMb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// Resets the peak resident size that peakRssMb() reports.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's resident size now, in MiB.
inline double rssMb() {
    return statusMb("VmRSS:");
}

// The peak resident size since the last resetPeakRss(), in MiB.
inline double peakRssMb() {
    return statusMb("VmHWM:");
}

// Registers `fn` as `name`, timed by the wall clock in milliseconds over a fixed number of
// iterations, as every benchmark here is.
template <class Fn>
benchmark::internal::Benchmark* registerMs(const std::string& name, Fn&& fn, int iterations) {
    return benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(iterations);
}

} // namespace Bench
