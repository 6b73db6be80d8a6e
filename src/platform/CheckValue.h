#pragma once

#include <QByteArrayView>
#include "platform/FileName.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

// A fast 64-bit check value of a stream of bytes (XXH3), to tell whether bytes read back are the
// bytes that were written. Not a defence against anyone who means harm: only against torn,
// truncated or swapped data.
class CheckValue {
public:
    explicit CheckValue(quint64 seed = 0);
    ~CheckValue();
    CheckValue(CheckValue&&) noexcept;
    CheckValue& operator=(CheckValue&&) noexcept;

    void add(QByteArrayView bytes);
    // The value of everything added so far; more may be added after.
    quint64 value() const;

    // The value of `bytes` alone.
    static quint64 of(QByteArrayView bytes, quint64 seed = 0);
    // The value of the bytes of the file at `path`, read through once; nothing, with the system's
    // reason in `error`, when it cannot be read.
    static std::optional<quint64> ofFile(const FileName& path, QString* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
