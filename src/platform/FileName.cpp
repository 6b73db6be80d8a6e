/*
 * Keeps a file name as the bytes the system uses and converts to and from QString at the edges.
 * The path functions work on the bytes, so a name that does not decode as text still passes
 * through them intact; isText tells whether the decoded form leads back to the same bytes.
 */
#include "platform/FileName.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>
#include <unistd.h>

FileName FileName::fromPath(const QString& path) {
    return FileName(QFile::encodeName(path));
}

FileName FileName::currentFolder() {
    char here[PATH_MAX];
    return ::getcwd(here, sizeof here) ? FileName(QByteArray(here)) : FileName();
}

QString FileName::path() const {
    return QFile::decodeName(m_bytes);
}

QString FileName::fileName() const {
    return QFile::decodeName(baseName());
}

bool FileName::isText() const {
    return QFile::encodeName(path()) == m_bytes;
}

// "a/b" gives "a", "/a" gives "/", and a bare "a" gives ".".
FileName FileName::folder() const {
    const qsizetype slash = m_bytes.lastIndexOf('/');
    if (slash < 0)
        return FileName(QByteArrayLiteral("."));
    return FileName(slash == 0 ? QByteArrayLiteral("/") : m_bytes.left(slash));
}

QByteArray FileName::baseName() const {
    // Without a slash lastIndexOf gives -1, so the whole name is taken from 0.
    return m_bytes.mid(m_bytes.lastIndexOf('/') + 1);
}

FileName FileName::child(QByteArrayView name) const {
    QByteArray joined = m_bytes;
    if (!joined.endsWith('/'))
        joined += '/';
    joined.append(name);
    return FileName(joined);
}

FileName FileName::canonical() const {
    // realpath allocates its result, which has to be freed here; it fails for a file that does not
    // exist, and the name given is then empty.
    char* resolved = isEmpty() ? nullptr : ::realpath(native(), nullptr);
    if (!resolved)
        return {};
    FileName name(resolved);
    std::free(resolved);
    return name;
}

FileName FileName::cleaned() const {
    // Latin-1 maps each byte to one character and back, so Qt's cleaning, which only looks at
    // "/" and ".", sees every name as it is.
    return FileName(QDir::cleanPath(QString::fromLatin1(m_bytes)).toLatin1());
}
