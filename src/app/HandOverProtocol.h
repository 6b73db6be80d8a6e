#pragma once

#include <QByteArray>

// The words that a start and the running instance say to each other, in order: the instance
// greets; the start sends its message; the instance answers that it takes it (or that it is
// ending, or that it does not know the message's version); the start confirms. A start that
// streams standard input sends it after the confirmation, in frames; the instance tells a
// start that waits when its documents are closed.
namespace HandOverProtocol {

// A message begins with this, one digit (its version), then its payload's length as 8 bytes.
inline const QByteArray MagicStem("QLTOPEN");
inline constexpr char Version = '3';
// Version 2 is version 3 without streamed standard input: still taken from an older start.
inline constexpr char OldestVersion = '2';
inline constexpr qsizetype HeaderSize = 8 + 8;

inline const QByteArray Greeting("READY");
inline const QByteArray Taken("OK");
inline const QByteArray NotTaken("NO");
// 'V' and the newest version the instance reads: the message was of a later one.
inline constexpr char OtherVersion = 'V';
inline const QByteArray Confirmed("GO");
inline const QByteArray Closed("DONE");

// The frames of streamed standard input: a piece ('D', its length as 4 bytes, its bytes),
// the end ('E'), or the reason it could not be read to its end ('X', the length of the
// reason in UTF-8 as 4 bytes, the reason).
inline constexpr char Piece = 'D';
inline constexpr char End = 'E';
inline constexpr char Failed = 'X';
inline constexpr qsizetype FrameHeader = 1 + 4;
inline constexpr qsizetype MaxPiece = 1 << 20;

} // namespace HandOverProtocol
