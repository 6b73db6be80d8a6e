// The first open as the user meets it: a fresh process (quillet_first_open, which starts as the
// program does) opens a file from its command line and ends at the first paint of the text.
// Each row is that time less the same start without a file, measured in turn with it, beside
// the read of the file into fresh memory with its decoding, and the whole process's peak
// resident size (VmHWM) beside 1.05 times the text's UTF-16 size plus 60 MB.
#include "BenchFiles.h"
#include "BenchSupport.h"

#include "platform/AnsiCodePage.h"
#include "textbox/LargeText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Start {
    bool ok = false;
    double ms = 0;    // from before the process was started to the end of the paint
    double hwmMb = 0; // the process's peak resident size
    qsizetype length = 0;
};

long long monotonicNs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// One start of the program, with `file` on its command line (none: empty), in a home and
// runtime folder of its own, so that no running instance or earlier start takes part.
Start start(const QString& file) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                            "XDG_RUNTIME_DIR"}) {
        const QString dir = home.filePath(QString::fromLatin1(xdg));
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(xdg), dir);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    const QStringList args = file.isEmpty() ? QStringList() : QStringList{file};
    const long long before = monotonicNs();
    p.start(QStringLiteral(QUILLET_FIRST_OPEN), args);
    Start s;
    const bool ended = p.waitForFinished(120000);
    // The offscreen platform's own notes are left out; anything else is shown.
    for (const QByteArray& line : p.readAllStandardError().split('\n'))
        if (!line.isEmpty() && !line.contains("does not support propagateSizeHints"))
            std::fprintf(stderr, "quillet_first_open: %s\n", line.constData());
    if (!ended || p.exitCode() != 0)
        return s;
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 4 || words[0] != "painted")
        return s;
    s.ms = double(words[1].toLongLong() - before) / 1e6;
    s.hwmMb = words[2].toDouble() / 1024.0;
    s.length = words[3].toLongLong();
    s.ok = true;
    return s;
}

// The floor of an open: the file read block by block and decoded into a fresh string, as the
// program's own process has no memory to reuse; the block is reused, as a streaming reader's is.
double readAndDecodeMs(const QString& file, bool windows1252) {
    constexpr qsizetype Block = 1 << 20;
    const long long before = monotonicNs();
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    const qsizetype size = QFileInfo(file).size();
    QString text(size, Qt::Uninitialized);
    TextControl::AdviseLargePages(text.data(), size_t(size) * sizeof(QChar));
    QByteArray block(Block, Qt::Uninitialized);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QChar* out = text.data();
    for (ssize_t n; (n = ::read(fd, block.data(), size_t(Block))) > 0;) {
        if (windows1252)
            out = reinterpret_cast<QChar*>(
                Platform::CodesToChars(std::string_view(block.constData(), size_t(n)),
                                       reinterpret_cast<char16_t*>(out)));
        else
            out = utf8.appendToBuffer(out, QByteArrayView(block.constData(), n));
    }
    ::close(fd);
    text.truncate(out - text.constData());
    benchmark::DoNotOptimize(text.data());
    return double(monotonicNs() - before) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Every round starts the program without the file and with it, and reads the file as the
// floor, each of the last two after the same memory was primed; the round's time is the open's
// share, the start with the file less the one without.
void FirstOpen(benchmark::State& state, const QString& file, qsizetype characters,
               bool windows1252) {
    std::vector<double> opens, starts, ceilings;
    double hwm = 0;
    const std::size_t room = Bench::textRoom(characters); // also the VmHWM target
    const auto prime = [&] { Bench::primeMemory(room); };
    for (auto _ : state) {
        const Start empty = start(QString());
        prime();
        const Start opened = start(file);
        if (!empty.ok || !opened.ok) {
            state.SkipWithError("the program did not start and paint");
            return;
        }
        // The last line, cut short, gains its CR LF.
        if (opened.length < characters || opened.length > characters + 2) {
            state.SkipWithError("the file was not opened whole");
            return;
        }
        prime();
        ceilings.push_back(readAndDecodeMs(file, windows1252));
        const double open = opened.ms - empty.ms;
        state.SetIterationTime(std::max(open, 0.0) / 1e3);
        opens.push_back(open);
        starts.push_back(empty.ms);
        hwm = std::max(hwm, opened.hwmMb);
    }
    state.counters["median_ms"] = median(opens);
    state.counters["start_ms"] = median(starts);
    state.counters["ceiling_ms"] = median(ceilings);
    state.counters["x_ceiling"] = median(opens) / median(ceilings);
    state.counters["hwm_mb"] = hwm;
    state.counters["hwm_target_mb"] = double(room) / Bench::MB;
}

void registerRow(const char* name, QString (*file)(), qsizetype mb, bool windows1252,
                 int rounds) {
    benchmark::RegisterBenchmark(name,
                                 [=](benchmark::State& s) {
                                     FirstOpen(s, file(), mb * Bench::MB, windows1252);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(rounds);
}

const bool registered = [] {
    registerRow("FirstOpen/50MB", [] { return Bench::crlfFile(50); }, 50, false, 7);
    registerRow("FirstOpen/200MB", [] { return Bench::crlfFile(200); }, 200, false, 5);
    registerRow("FirstOpen/SingleLine/100MB", Bench::singleLineFile, 100, false, 5);
    registerRow("FirstOpen/Windows1252/50MB", Bench::windows1252File, 50, true, 7);
    registerRow("FirstOpen/1GiB", Bench::file1GiB, 1024, false, 3);
    return true;
}();

} // namespace
