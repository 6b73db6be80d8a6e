#pragma once

#include "platform/FileName.h"

#include <QList>
#include <QString>

// The files last opened or saved, most recent first, kept in the config folder and shared by
// every running Quillet: each change is made to what the file holds now, under a lock, and
// written whole to a new file that then takes the old one's place.
namespace RecentFiles {

inline constexpr int MaxEntries = 10;

// The file that holds the list (in the config folder); empty when there is none.
QString StorePath();

QList<FileName> List();
// Puts `name` first, taking it out where it stood, and keeps the first ten. A failure is
// logged: it never stops the open or save it follows.
void Add(const FileName& name);
void Remove(const FileName& name);

// One line of the file for a name and back: the bytes as they are, but for "%", control
// characters and DEL, written as "%XX", so any name the system allows fits on one line.
QByteArray EncodeLine(const QByteArray& name);
QByteArray DecodeLine(const QByteArray& line);

} // namespace RecentFiles
