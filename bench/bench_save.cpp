// Saving a large document: the whole save (encoding block by block from the text's pieces,
// writing a temporary file, fdatasync, rename, syncing the folder) against the plain write and
// fdatasync of the same bytes, its ceiling.
#include "BenchSupport.h"

#include "files/LineEndsRule.h"
#include "files/TextFile.h"
#include "files/VersionKeeper.h"
#include "textbox/TextBuffer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// On the build's disk rather than a memory file system, so that fdatasync has work to do.
const QTemporaryDir& folder() {
    static const QTemporaryDir dir(QCoreApplication::applicationDirPath() +
                                   u"/save-bench-XXXXXX"_s);
    return dir;
}

// A 50 MB document after 1,000 scattered edits, as a user's buffer holds it.
const TextControl::TextBuffer& document() {
    static const TextControl::TextBuffer buffer = [] {
        TextControl::TextBuffer b;
        b.setText(Bench::columnText(50 * Bench::MB));
        for (qsizetype i = 0; i < 1000; ++i)
            b.replace((i * 7919 * 6521) % b.length(), 1, u"edit");
        return b;
    }();
    return buffer;
}

// The same document with LF line ends, as a Unix file reads.
const TextControl::TextBuffer& unixDocument() {
    static const TextControl::TextBuffer buffer = [] {
        TextControl::TextBuffer b;
        b.setText(Bench::columnText(50 * Bench::MB).replace(u"\r\n"_s, u"\n"_s));
        for (qsizetype i = 0; i < 1000; ++i)
            b.replace((i * 7919 * 6521) % b.length(), 1, u"edit");
        return b;
    }();
    return buffer;
}

// Saves `buffer` as a document read with `read` line ends is saved under As Read; with
// `keepVersion`, keeping the file's bytes before each save as Save does: a link made before the
// rename, the rest (the limits) done off the saving thread as the next save goes on.
void save(benchmark::State& state, const TextControl::TextBuffer& buffer, TextFile::LineEnds read,
          bool keepVersion = false) {
    const TextFile::TextSource source{
        buffer.length(),
        [&buffer](QString& out, qsizetype pos, qsizetype n) { buffer.appendTo(out, pos, n); }};
    const QString path = folder().filePath(u"save.txt"_s);
    double growth = 0;
    QThreadPool keeping;
    keeping.setMaxThreadCount(1);
    for (auto _ : state) {
        Bench::resetPeakRss();
        const double before = Bench::rssMb();
        std::optional<VersionKeeper> keeper;
        if (keepVersion)
            keeper.emplace(FileName::fromPath(path));
        const TextFile::WriteResult w =
            TextFile::Write(FileName::fromPath(path), source, TextFile::Encoding::Utf8,
                            TextFile::WrittenLineEnds(read, TextFile::LineEndsChoice::AsRead), {},
                            {}, keeper ? &*keeper : nullptr);
        if (keeper)
            keeping.start([rest = keeper->rest()] { rest(); });
        growth = std::max(growth, Bench::peakRssMb() - before);
        if (!w.ok)
            state.SkipWithError(qPrintable(w.error));
    }
    keeping.waitForDone();
    state.counters["peak_growth_mb"] = growth;
    state.SetBytesProcessed(state.iterations() * buffer.length());
}

void Save(benchmark::State& state) {
    save(state, document(), TextFile::LineEnds::CrLf);
}

void SaveKeepingVersion(benchmark::State& state) {
    save(state, document(), TextFile::LineEnds::CrLf, true);
}

void SaveUnix(benchmark::State& state) {
    save(state, unixDocument(), TextFile::LineEnds::Lf);
}

void WriteFdatasync(benchmark::State& state) {
    const QByteArray bytes = Bench::columnText(50 * Bench::MB).toUtf8();
    const QByteArray path = QFile::encodeName(folder().filePath(u"plain.txt"_s));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::fdatasync(fd);
        ::close(fd);
        if (done != bytes.size())
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(Save)->Name("Save/50MB")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(SaveKeepingVersion)
    ->Name("Save/50MB/version")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(SaveUnix)
    ->Name("Save/50MB/LF")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(WriteFdatasync)
    ->Name("Save/50MB/write+fdatasync")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
