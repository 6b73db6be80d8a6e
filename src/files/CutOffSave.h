#pragma once

#include "platform/CheckValue.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>

// What an in-place save that was cut off left in its file, told from the file's bytes alone.
//
// An in-place save writes the new bytes over the old ones from the first byte on, in order, and
// then cuts the file to the new length; so a file that it tore holds a prefix of the new bytes
// followed by the rest of the old ones, and is never shorter than the old bytes were. Any other
// bytes are someone else's: another program's work written after the crash, a second Quillet's
// save, a file put in its place by a rename.
namespace CutOffSave {

inline constexpr qint64 BlockSize = 64 * 1024;

// The old and the new bytes, by their lengths and a check value per block of `BlockSize`.
struct Sides {
    qint64 oldLength = 0;
    qint64 newLength = 0;
    QList<quint64> oldBlocks;
    QList<quint64> newBlocks;
};

// The check values of `bytes`, a block at a time.
QList<quint64> BlockValues(QByteArrayView bytes, qint64 blockSize = BlockSize);

// The same for bytes that come in pieces of any size.
class BlockValuesOf {
public:
    void add(QByteArrayView bytes);
    // The values of everything added, the last block as far as it goes.
    QList<quint64> values() const;

private:
    CheckValue m_block;
    qint64 m_inBlock = 0;
    QList<quint64> m_values;
};

enum class Found {
    Completed, // the file holds the new bytes: the save had written them all
    Untouched, // the file holds the old bytes
    Torn,      // a new prefix and the old rest: only this is ever written back
    Other,     // anything else: left alone
};

struct Verdict {
    Found found = Found::Other;
    qint64 tear = -1; // Torn: where the new bytes end
};

// Reads `size` bytes at `offset` into `out` (fewer only at the end); false when it cannot.
using Reader = std::function<bool(qint64 offset, qint64 size, QByteArray& out)>;

// Judges the file of `fileSize` bytes that `file` reads. The file is read through once, block by
// block; `oldBytes` and `newBytes` are asked only for the one block at the tear, which is
// compared byte by byte. A file that cannot be read through is Other.
Verdict Decide(const Sides& sides, qint64 fileSize, const Reader& file, const Reader& oldBytes,
               const Reader& newBytes, qint64 blockSize = BlockSize);

} // namespace CutOffSave
