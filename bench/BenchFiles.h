#pragma once

#include "BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

// The sample files that the Open rows read, written once per run into a folder of the run.
namespace Bench {

inline QTemporaryDir& fileFolder() {
    static QTemporaryDir dir;
    return dir;
}

// A file of `size` bytes made of `line` repeated, cut at `size`.
inline QString sampleFile(const char* name, qsizetype size, const QByteArray& line) {
    const QString path = fileFolder().filePath(QString::fromLatin1(name));
    if (QFile::exists(path))
        return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray chunk;
    while (chunk.size() < 4 * MB)
        chunk += line;
    for (qsizetype left = size; left > 0; left -= chunk.size())
        f.write(chunk.constData(), std::min(left, chunk.size()));
    return path;
}

inline const QByteArray columns =
    "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.  \r\n";

// 80-column lines ended by CR LF.
inline QString crlfFile(qsizetype mb) {
    const std::string name = std::to_string(mb) + ".txt";
    return sampleFile(name.c_str(), mb * MB, columns);
}
inline QString singleLineFile() {
    return sampleFile("line.txt", 100 * MB, QByteArray(4096, 'x'));
}
inline QString windows1252File() {
    return sampleFile("1252.txt", 50 * MB,
                      "Caf\xE9 cr\xE8me br\xFBl\xE9\x65, \x80 9.50; the quick brown fox jumps over "
                      "the lazy dog.  \r\n");
}
inline QString file1GiB() {
    return crlfFile(1024);
}

} // namespace Bench
