// libFuzzer target for the one-pass file reader: the first byte picks the block size, the rest
// is the file. Read in those blocks, it must give what the whole-file decode and line rule give,
// and the line index that the text control builds of that text.
#include "files/Encodings.h"
#include "files/TextFile.h"
#include "files/TextReader.h"
#include "textbox/TextBuffer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // Small blocks put their edges inside sequences, marks and CR LF pairs; large ones give the
    // sixteen-byte steps room.
    const qsizetype block = data[0] < 192 ? 1 + data[0] % 16 : 16 + (data[0] - 192) * 97;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TextFile::ReadResult want = TextFile::Decode(bytes);
    want.lineEnds = TextFile::DetectLineEnds(want.text);
    want.text = TextFile::ApplyLineRule(want.text);

    TextFile::TextReader reader(bytes.size(), block);
    if (!reader.feed(bytes, true)) {
        reader.restartAsWindows1252();
        if (!reader.feed(bytes, true))
            std::abort(); // every byte is a Windows-1252 character
    }
    const TextFile::ReadResult got = reader.result();
    if (!got.ok || got.text != want.text || got.encoding != want.encoding ||
        got.lineEnds != want.lineEnds)
        std::abort();
    TextControl::TextBuffer indexed;
    indexed.setText(want.text);
    if (!got.lines.fits(want.text.size()) ||
        got.lines.starts.size() != size_t(indexed.lineCount()))
        std::abort();
    qsizetype longest = 0, longestLength = -1; // the first of the longest lines
    for (qsizetype line = 0; line < indexed.lineCount(); ++line) {
        if (qsizetype(got.lines.starts[size_t(line)]) != indexed.lineStart(line))
            std::abort();
        const qsizetype length = indexed.lineEnd(line) - indexed.lineStart(line);
        if (length > longestLength) {
            longestLength = length;
            longest = line;
        }
    }
    if (got.lines.longest != longest)
        std::abort();
    // A UTF-16 mark on an even number of bytes makes Load read UTF-16, which the block reader
    // does not: then only that it did.
    const bool utf16 = bytes.size() % 2 == 0 && (bytes.startsWith("\xFF\xFE") ||
                                                 bytes.startsWith("\xFE\xFF"));
    const TextFile::ReadResult loaded = TextFile::Load(bytes);
    if (utf16 ? !loaded.ok || !TextFile::IsUtf16(loaded.encoding) : loaded.text != want.text)
        std::abort();
    return 0;
}
