#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// A 64-bit check value of a file's bytes (XXH3), taken as the bytes stream past a read or a
// write, so that a file can be told to hold the same bytes as before without keeping them.
// Not a cryptographic hash: it tells our own bytes apart, nobody's forgery.
class ContentCheck {
public:
    ContentCheck();
    ~ContentCheck();
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    void add(QByteArrayView bytes);
    void add(const char* data, qint64 size) { add(QByteArrayView(data, size)); }
    // Starts again from no bytes.
    void reset();
    // The value of the bytes added so far.
    quint64 value() const;

    static quint64 Of(QByteArrayView bytes);
    // The value of the bytes of the file at `path`, read through once; nothing, with the system's
    // reason in `error`, when it cannot be read.
    static std::optional<quint64> OfFile(const QString& path, QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
