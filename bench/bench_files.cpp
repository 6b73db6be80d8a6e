// Open of large files through the command itself, with the main window shown and the first
// screen painted through the event loop, beside what bounds it: one read of the file with a
// UTF-8 check, and the same with Qt's own decoding.
#include "BenchDialogs.h"
#include "BenchFiles.h"
#include "BenchSupport.h"

#include "app/MDIForm1.h"
#include "documents/Form1.h"
#include "documents/Module1.h"
#include "files/FileCommands.h"
#include "textbox/LargeText.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bench::crlfFile;
using Bench::file1GiB;
using Bench::singleLineFile;
using Bench::windows1252File;

// Calling this also restarts the peak, so a later peakRssMb() less the value returned here is what
// the step between them added.
double rssMb() {
    Bench::resetPeakRss(); // the peak becomes what is resident now
    return Bench::peakRssMb();
}

// `expectedLength` is in characters. It sizes the primed memory and is the least length that the
// opened text may have.
void Open(benchmark::State& state, const QString& path, qsizetype expectedLength) {
    Bench::CommandDialogs dialogs;
    MDIForm1 main(dialogs);
    main.resize(1000, 700);
    main.show();
    (void)QTest::qWaitForWindowExposed(&main);
    dialogs.file = path;
    TextControl::TextBox* text = Module1::Documents[1]->Text1;
    double peak = 0;
    bool painted = true;
    for (auto _ : state) {
        state.PauseTiming();
        text->SetText(QString()); // every round opens into an empty, unchanged document
        Module1::Modified[1] = false;
        Module1::UndoText[1].clear();
        QApplication::processEvents();
        // Comes after the old text is dropped, so that the open starts right after this free, and
        // before rssMb(), which resets the peak that the touched pages raised. For 50 MB of
        // characters the room is 165 MB.
        Bench::primeMemory(Bench::textRoom(expectedLength));
        const double before = rssMb();
        state.ResumeTiming();
        mnuOpen_Click();
        // Inside the timed part, so the row ends with the text on screen. The call stands before
        // `&& painted` so that it still runs once a round has failed to paint.
        painted = Bench::paintThroughEventLoop(text) && painted;
        state.PauseTiming();
        // Keeps the highest growth of all the rounds, not the last one; reading /proc stays out of
        // the time.
        peak = std::max(peak, Bench::peakRssMb() - before);
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak;
    // The last line, cut short, gains its CR LF.
    if (text->length() < expectedLength || text->length() > expectedLength + 2 ||
        dialogs.unexpected)
        state.SkipWithError("the file was not opened");
    else if (!painted)
        state.SkipWithError("nothing was painted");
    text->SetText(QString());
    Module1::UndoText[1].clear();
    main.close();
}

void Open50(benchmark::State& s) {
    Open(s, crlfFile(50), 50 * Bench::MB);
}
void Open200(benchmark::State& s) {
    Open(s, crlfFile(200), 200 * Bench::MB);
}
void OpenSingleLine(benchmark::State& s) {
    Open(s, singleLineFile(), 100 * Bench::MB);
}
void Open1GiB(benchmark::State& s) {
    Open(s, file1GiB(), 1024 * Bench::MB);
}
// Windows-1252 has one byte for each character, so the file's size in bytes is also the length
// expected in characters.
void OpenWindows1252(benchmark::State& s) {
    Open(s, windows1252File(), 50 * Bench::MB);
}

// The ceilings: the file read whole into memory and checked, or decoded by Qt.
void ReadFile(benchmark::State& state, const QString& file, bool decode) {
    const QByteArray path = QFile::encodeName(file);
    const qsizetype size = QFileInfo(file).size();
    for (auto _ : state) {
        state.PauseTiming();
        // The same room as Open primes for a text of this size, so both rows meet memory of the
        // same kind.
        Bench::primeMemory(Bench::textRoom(size));
        state.ResumeTiming();
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QByteArray bytes(size, Qt::Uninitialized);
        TextControl::AdviseLargePages(bytes.data(), size_t(size)); // as the reader's own string
        qsizetype got = 0;
        // read() may return less than asked, so it is repeated behind what has arrived. Once the
        // buffer is full it is asked for 0 bytes and returns 0, which ends the loop.
        for (ssize_t n; (n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got))) > 0;)
            got += n;
        ::close(fd);
        if (decode) {
            // One QChar per byte is enough: UTF-8 never gives more UTF-16 units than it has bytes,
            // and a four-byte sequence gives two.
            QString text(size, Qt::Uninitialized);
            TextControl::AdviseLargePages(text.data(), size_t(size) * sizeof(QChar));
            QStringDecoder utf8(QStringDecoder::Utf8);
            // appendToBuffer returns the end of what it wrote, so the difference is the decoded
            // length.
            text.truncate(utf8.appendToBuffer(text.data(), bytes) - text.constData());
            benchmark::DoNotOptimize(text.data());
        } else {
            benchmark::DoNotOptimize(QByteArrayView(bytes).isValidUtf8());
        }
    }
}

const bool registered = [] {
    using Make = QString (*)();
    // `file` is called only when the row runs, so a row that is filtered out writes no sample
    // file, and it is called before ReadFile starts timing.
    auto ceiling = [](const char* name, Make file, bool decode, int iterations) {
        Bench::registerMs(
            name, [file, decode](benchmark::State& s) { ReadFile(s, file(), decode); }, iterations);
    };
    // crlfFile takes a size, which Make does not, so these lambdas bind it; they capture nothing
    // and so convert to a plain function pointer.
    const Make crlf50 = [] { return crlfFile(50); };
    const Make crlf200 = [] { return crlfFile(200); };
    Bench::registerMs("Open/50MB", Open50, 10);
    ceiling("Open/50MB/read+check", crlf50, false, 10);
    ceiling("Open/50MB/read+QStringDecoder", crlf50, true, 10);
    Bench::registerMs("Open/200MB", Open200, 5);
    ceiling("Open/200MB/read+check", crlf200, false, 5);
    Bench::registerMs("Open/SingleLine/100MB", OpenSingleLine, 5);
    ceiling("Open/SingleLine/100MB/read+check", singleLineFile, false, 5);
    Bench::registerMs("Open/Windows1252/50MB", OpenWindows1252, 10);
    ceiling("Open/Windows1252/50MB/read+check", windows1252File, false, 10);
    Bench::registerMs("Open/1GiB", Open1GiB, 1);
    ceiling("Open/1GiB/read+check", file1GiB, false, 1);
    return true;
}();

} // namespace
