#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDataStream>
#include <QHashFunctions>
#include <QString>

// A file's name as the system knows it: bytes, which need not be text in any encoding (a name
// from an old archive or another system). The bytes are what opens, saves, journals and hands the
// file on; the readable form is for the user's eyes only. Qt's file classes take names as text,
// and a name that is not valid UTF-8 cannot pass through them, so the file itself is reached
// through the system's calls, given `native()`.
class FileName {
public:
    FileName() = default;
    // A name as Qt's classes give it (a dialog's choice, a decoded argument).
    static FileName fromPath(const QString& path);
    static FileName fromBytes(QByteArray bytes) { return FileName(std::move(bytes)); }
    // The working folder, as getcwd() gives it; empty when it cannot be told (deleted, or a
    // path longer than the system takes), with the reason in `why`.
    static FileName currentFolder(QString* why = nullptr);

    const QByteArray& bytes() const { return m_bytes; }
    // For the system's calls (open, stat, rename...).
    const char* native() const { return m_bytes.constData(); }
    // The readable form: bytes that are not text show as U+FFFD. It names the file to the user
    // and is what Insert puts in; giving it back to the file system may reach another file.
    QString path() const;
    // The readable form of the last part of the name.
    QString fileName() const;
    // Whether the readable form names this same file again, as Qt's file classes need.
    bool isText() const;

    bool isEmpty() const { return m_bytes.isEmpty(); }
    bool isAbsolute() const { return m_bytes.startsWith('/'); }
    // The folder the name is in, "." for a bare name.
    FileName folder() const;
    // The last part of the name, as bytes.
    QByteArray baseName() const;
    // `name` inside this folder.
    FileName child(QByteArrayView name) const;
    // The name with every link resolved, as realpath() gives it; empty when it names nothing.
    FileName canonical() const;
    // Without "." and ".." parts and doubled slashes, as QDir::cleanPath gives a path.
    FileName cleaned() const;

    friend bool operator==(const FileName&, const FileName&) = default;
    friend size_t qHash(const FileName& n, size_t seed = 0) {
        return ::qHash(QByteArrayView(n.m_bytes), seed);
    }
    friend QDataStream& operator<<(QDataStream& out, const FileName& n) { return out << n.m_bytes; }
    friend QDataStream& operator>>(QDataStream& in, FileName& n) { return in >> n.m_bytes; }

private:
    explicit FileName(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};
