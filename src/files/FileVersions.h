#pragma once

#include "platform/FileName.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The earlier versions of files: the bytes a file had before each save, kept so that a save
// over the wrong text can be undone from disk.
//
// They live in $XDG_STATE_HOME/quillet/versions (mode 0700, by default
// ~/.local/state/quillet/versions), one folder per file found by the file's canonical path:
// "<32 hex digits of the path's SHA-256>-<the file's name>". Each version is a file of its own
// named by the time (UTC) of the save that replaced those bytes, "20270105T140233.123Z", with
// "-2", "-3"... after it when two saves share a millisecond. Only such names are versions:
// ".pending-<pid>-<name>" is a hard link made just before a save's rename and named when the
// rename is done; a copy is made without a name and named once whole. Nothing else in the
// folders is ever listed, so no half version is.
namespace FileVersions {

struct Limits {
    int perFile = 20;
    qint64 totalBytes = qint64(1) << 30; // and never more than freePercent of the free space
    int freePercent = 10;
    int maxAgeDays = 90;
    // A version that cannot be linked is copied only up to this size.
    qint64 copyBytes = qint64(64) << 20;
};

// $XDG_STATE_HOME/quillet/versions; empty when there is no state folder.
QString RootFolder();

// Whether Save keeps versions: yes, unless the settings file "versions" in the config folder
// holds the word "off".
bool Enabled();
QString SettingPath();

// The canonical path of `file` (links resolved); for a file that is gone, its folder's
// canonical path and its name.
FileName CanonicalOf(const FileName& file);
// The folder of the versions of the file at canonical path `canonical` (made or not).
FileName FolderOf(const FileName& canonical);
// The same, made when missing (the versions folder too, both 0700); empty, with the reason,
// when it cannot be.
FileName MakeFolderOf(const FileName& canonical, QString* error);

// The name of a version kept at `utc`, and back; nothing for a name that is not a version's.
QByteArray NameOf(const QDateTime& utc);
std::optional<QDateTime> TimeOf(QByteArrayView name);
// `name`, or `name` with "-2", "-3"... where that is taken in `folder`.
QByteArray FreeName(const FileName& folder, const QByteArray& name);

struct Version {
    FileName path;
    QDateTime time; // UTC
    qint64 size = 0;
};
// The versions kept of the file at canonical path `canonical`, newest first.
QList<Version> List(const FileName& canonical);

// The most the versions may take together now: the smaller of the limit and the given share of
// the free space where they are kept.
qint64 TotalLimit(const Limits& limits);

// Drops versions older than the age limit, those beyond the count of each file, then the oldest
// of all until they fit the total; folders left empty go too.
void Prune(const Limits& limits, const QDateTime& now);

// Removes what a killed save left in `folder` (the versions folder of one file): a pending link
// that is still the file itself goes (it would count as a second name of the file and make the
// next save rewrite it in place); one whose save was done, and whose process is gone, becomes
// the version it was to be.
void SweepPending(const FileName& folder, const FileName& file);

} // namespace FileVersions
