/*
 * Splits a version 1 in-place backup into its target path and the old bytes, which run to the end
 * of the input with no length or check value to test them by.
 */
#include "files/InPlaceBackupFile.h"

using namespace Qt::StringLiterals;

namespace Recovery {

std::optional<InPlaceBackup> ParseInPlaceBackup(const QByteArray& bytes, QString* error) {
    static const QByteArray magic = QByteArrayLiteral("QUILLET-INPLACE-BACKUP 1\n");
    // The search starts behind the magic line, whose own LF would otherwise be found.
    const qsizetype pathEnd = bytes.indexOf('\n', magic.size());
    if (!bytes.startsWith(magic) || pathEnd < 0) {
        if (error)
            *error = u"It is not a backup of a file"_s;
        return std::nullopt;
    }
    InPlaceBackup b;
    b.targetPath = QString::fromUtf8(
        QByteArray::fromPercentEncoding(bytes.mid(magic.size(), pathEnd - magic.size())));
    b.oldBytes = bytes.mid(pathEnd + 1);
    if (b.targetPath.isEmpty()) {
        if (error)
            *error = u"It does not name its file"_s;
        return std::nullopt;
    }
    return b;
}

} // namespace Recovery
