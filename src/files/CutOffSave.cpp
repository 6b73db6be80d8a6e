#include "files/CutOffSave.h"

#include "platform/CheckValue.h"

#include <algorithm>

namespace CutOffSave {
namespace {

qint64 blockCount(qint64 length, qint64 blockSize) {
    return (length + blockSize - 1) / blockSize;
}

// The length of block `i` of `length` bytes; 0 past their end.
qint64 blockLength(qint64 length, qint64 i, qint64 blockSize) {
    return std::clamp<qint64>(length - i * blockSize, 0, blockSize);
}

// Whether file block `i` of `length` bytes in all is block `i` of `side`.
bool sameBlock(qint64 fileLength, quint64 value, qint64 i, qint64 sideLength,
               const QList<quint64>& side, qint64 blockSize) {
    return i < side.size() &&
           blockLength(sideLength, i, blockSize) == blockLength(fileLength, i, blockSize) &&
           side[i] == value;
}

bool read(const Reader& reader, qint64 offset, qint64 size, QByteArray& out) {
    out.clear();
    if (size <= 0)
        return true;
    return reader(offset, size, out) && out.size() == size;
}

} // namespace

QList<quint64> BlockValues(QByteArrayView bytes, qint64 blockSize) {
    QList<quint64> values;
    for (qint64 at = 0; at < bytes.size(); at += blockSize)
        values << CheckValue::of(bytes.sliced(at, std::min(blockSize, bytes.size() - at)));
    return values;
}

void BlockValuesOf::add(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qint64 n = std::min<qint64>(BlockSize - m_inBlock, bytes.size());
        m_block.add(bytes.first(n));
        bytes = bytes.sliced(n);
        m_inBlock += n;
        if (m_inBlock == BlockSize) {
            m_values << m_block.value();
            m_block = CheckValue();
            m_inBlock = 0;
        }
    }
}

QList<quint64> BlockValuesOf::values() const {
    QList<quint64> all = m_values;
    if (m_inBlock > 0)
        all << m_block.value();
    return all;
}

Verdict Decide(const Sides& sides, qint64 size, const Reader& file, const Reader& oldBytes,
               const Reader& newBytes, qint64 B) {
    const Verdict other;
    if (sides.oldBlocks.size() != blockCount(sides.oldLength, B) ||
        sides.newBlocks.size() != blockCount(sides.newLength, B) || size < 0)
        return other;
    // Of a length that no save of ours leaves: not read at all (it may be anything, and large).
    if (size != sides.newLength &&
        (size < sides.oldLength || size > std::max(sides.oldLength, sides.newLength)))
        return other;
    const qint64 count = blockCount(size, B);
    QList<quint64> values;
    values.reserve(count);
    QByteArray block;
    for (qint64 i = 0; i < count; ++i) {
        if (!read(file, i * B, blockLength(size, i, B), block))
            return other;
        values << CheckValue::of(block);
    }
    auto isOld = [&](qint64 i) {
        return sameBlock(size, values[i], i, sides.oldLength, sides.oldBlocks, B);
    };
    auto isNew = [&](qint64 i) {
        return sameBlock(size, values[i], i, sides.newLength, sides.newBlocks, B);
    };
    qint64 oldUpTo = 0, newUpTo = 0; // how many blocks from the first one are old, new
    while (oldUpTo < count && isOld(oldUpTo))
        ++oldUpTo;
    while (newUpTo < count && isNew(newUpTo))
        ++newUpTo;
    if (size == sides.newLength && newUpTo == count)
        return {Found::Completed, size};
    if (size == sides.oldLength && oldUpTo == count)
        return {Found::Untouched, 0};

    // Torn: new blocks up to the tear, old ones after it; the file is as long as the old bytes,
    // or, when the new bytes had gone past their end, as far as the new bytes went.
    const qint64 t = newUpTo;
    if (size < sides.oldLength) // as long as the new bytes, but not them
        return other;
    if (t == count) // the tear on a block's edge, with nothing old after it
        return size >= sides.oldLength ? Verdict{Found::Torn, size} : other;
    for (qint64 i = t + 1; i < count; ++i)
        if (!isOld(i))
            return other;
    QByteArray newBlock, oldBlock;
    if (!read(file, t * B, blockLength(size, t, B), block) ||
        !read(newBytes, t * B, blockLength(sides.newLength, t, B), newBlock) ||
        !read(oldBytes, t * B, blockLength(sides.oldLength, t, B), oldBlock))
        return other;
    qint64 prefix = 0; // as far as the block is new
    while (prefix < std::min(block.size(), newBlock.size()) && block[prefix] == newBlock[prefix])
        ++prefix;
    if (size > sides.oldLength) // nothing old is left after the tear
        return t == count - 1 && prefix == block.size() ? Verdict{Found::Torn, size} : other;
    // As long as the old bytes: the block is old from some point at or before the new part ends.
    qint64 suffix = block.size(); // where the block's old part can start
    while (suffix > 0 && block[suffix - 1] == oldBlock[suffix - 1])
        --suffix;
    if (suffix > prefix)
        return other;
    return {Found::Torn, t * B + prefix};
}

} // namespace CutOffSave
