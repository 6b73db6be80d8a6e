#pragma once

#include "files/TextFile.h"
#include "textbox/LargeText.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace TextFile {

// Turns a file's bytes, handed over block by block in any split, into the loaded text in one
// pass: UTF-8 (with or without its mark) is checked and decoded straight into one preallocated
// string, and the line rule is applied and the lines are indexed on the way, so the file is
// never held twice nor its text scanned again. When the
// bytes turn out not to be UTF-8, the caller starts over with restartAsWindows1252() and hands
// over the same bytes again (every byte is then one character, nothing is replaced).
class TextReader {
public:
    // `expectedBytes` sizes the string; `blockSize` is the most that one block may hold. The
    // blocks go into `buffers` buffers in turn, so that a block stays as it was read until
    // buffers - 1 more blocks have been taken (for a reader of the bytes on another thread).
    TextReader(qsizetype expectedBytes, qsizetype blockSize, int buffers = 1);

    // Where the next block goes: room for blockSize() bytes.
    char* space() { return buffer(m_slot); }
    // Where block k goes, counted from the first block (or the restart).
    char* buffer(qsizetype k) { return m_buffer.data() + k % m_buffers * stride() + Lead; }
    qsizetype blockSize() const { return m_blockSize; }
    int buffers() const { return m_buffers; }
    // Takes the `n` bytes just put at space(); `last` once the file has ended (n may be 0).
    // False when the bytes are not UTF-8 after all.
    bool take(qsizetype n, bool last);
    // Copies `bytes` in, block by block; `last` as for take().
    bool feed(QByteArrayView bytes, bool last);

    // Where take() or feed() found that the bytes are not UTF-8: the offset from the start of
    // the bytes of the first one that is no character, and that byte.
    qint64 badOffset() const { return m_badOffset; }
    uchar badByte() const { return m_badByte; }

    void restartAsWindows1252();
    Encoding encoding() const { return m_encoding; }
    // Characters decoded so far.
    qsizetype length() const { return m_length; }

    // The loaded text and what it was read from; the reader is spent.
    ReadResult result();

private:
    // Room before each block for the bytes held back from the one before (at most four).
    static constexpr qsizetype Lead = 16;
    qsizetype stride() const { return Lead + m_blockSize; }
    bool decodeChunk(const char* p, qsizetype n);
    template <bool Codes> bool decode(const unsigned char* u, qsizetype n);
    void reserve(qsizetype characters);
    void reserveLines(qsizetype bytes);

    qsizetype m_blockSize;
    int m_buffers;
    QByteArray m_buffer;    // per buffer: the held-back bytes of the last block, then a block
    int m_slot = 0;         // the buffer of the next block
    qsizetype m_carry = 0;  // held back: an incomplete UTF-8 sequence, a CR that may pair
    bool m_started = false; // the first bytes, which may be the mark, are behind us
    Encoding m_encoding = Encoding::Utf8;
    QString m_text;
    std::unique_ptr<TextControl::Prefault> m_prefault; // declared after m_text: stops first
    QChar* m_out = nullptr;
    qsizetype m_length = 0;
    TextControl::LineIndexBuilder m_lines; // of the characters decoded so far
    bool m_crlf = false, m_lf = false, m_cr = false;
    qint64 m_taken = 0;       // bytes taken so far
    qsizetype m_stopped = 0;  // where in its bytes the last failed decoding stopped
    qint64 m_badOffset = -1;
    uchar m_badByte = 0;
};

} // namespace TextFile
