#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>

// A file's name as the system knows it: bytes. Qt's file classes and the user see the readable
// form; the bytes are what is handed between instances and kept in the recent files.
class FileName {
public:
    FileName() = default;
    // A name as Qt's classes give it (a dialog's choice, a decoded argument).
    static FileName fromPath(const QString& path) { return FileName(QFile::encodeName(path)); }
    static FileName fromBytes(QByteArray bytes) { return FileName(std::move(bytes)); }

    const QByteArray& bytes() const { return m_bytes; }
    // The readable form, which Qt's file classes take.
    QString path() const { return QFile::decodeName(m_bytes); }
    bool isEmpty() const { return m_bytes.isEmpty(); }

    friend bool operator==(const FileName&, const FileName&) = default;
    friend QDataStream& operator<<(QDataStream& out, const FileName& n) { return out << n.m_bytes; }
    friend QDataStream& operator>>(QDataStream& in, FileName& n) { return in >> n.m_bytes; }

private:
    explicit FileName(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    QByteArray m_bytes;
};
