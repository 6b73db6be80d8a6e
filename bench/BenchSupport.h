#pragma once

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sys/mman.h>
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

// On a virtual machine, memory that the system left free for a second or so goes back to the
// host, and touching it again costs many times what its page faults cost (1 GiB in large pages:
// 4.5 s long after a free, 0.04 s right after one, on the machine these rows were made on).
// Left alone, that decides a row that takes much fresh memory: whichever step follows a large
// free wins. So such a step, and the ceiling beside it, start right after `bytes` were touched
// and freed, and meet memory of the same kind.
inline void primeMemory(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    ::madvise(p, bytes, MADV_HUGEPAGE); // as the text's own large blocks are
    volatile char* c = static_cast<char*>(p);
    for (std::size_t i = 0; i < bytes; i += 4096)
        c[i] = 1;
    ::munmap(p, bytes);
}

// What a text of `characters` takes at most, as the memory targets count it: its UTF-16 and
// 5% beside it, and 60 MB for the rest of the program.
inline std::size_t textRoom(qsizetype characters) {
    return std::size_t(double(characters) * 2 * 1.05) + std::size_t(60 * MB);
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
