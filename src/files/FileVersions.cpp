/*
 * Maps a file's canonical path to a folder of versions named by time, and lists, thins out and
 * repairs what those folders hold. The state is on disk: each call reads the directories again,
 * and an entry's name, judged by TimeOf, decides whether it is a version. CanonicalOf gives the
 * path that FolderOf, MakeFolderOf and List work from, so a file reached through two links shares
 * one folder. List and Prune both read a folder through versionsIn, which passes over pending and
 * part files; SweepPending turns those into versions or removes them.
 */
#include "files/FileVersions.h"

#include "platform/ConfigFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace FileVersions {
namespace {

constexpr QStringView TimeFormat = u"yyyyMMdd'T'HHmmss.zzz";
constexpr char PendingPrefix[] = ".pending-";

// A version's name: the time, 'Z', and a count after a dash when one was taken.
const QRegularExpression& versionName() {
    // The time alone is captured, without the Z or the count: "20270105T140233.123Z-2" gives
    // "20270105T140233.123", which TimeFormat can parse. The anchors keep out names with a pending
    // or part prefix.
    static const QRegularExpression re(u"^(\\d{8}T\\d{6}\\.\\d{3})Z(-[1-9]\\d{0,5})?$"_s);
    return re;
}

// Folders of files: the path's hash, a dash, the file's name.
const QRegularExpression& folderName() {
    static const QRegularExpression re(u"^[0-9a-f]{32}-"_s);
    return re;
}

// A new folder is private from its first moment, since mkdir itself sets the mode. One that exists
// is accepted with the mode it has, and stat follows links, so a link to a folder passes too.
bool makePrivate(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) == 0)
        return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's name as it may stand in a folder's name: readable, no control characters, not
// too long for a name.
QString shownName(const FileName& canonical) {
    QString name = canonical.fileName();
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == u'/')
            c = u'_';
    return name.left(100);
}

// Signal 0 sends nothing and just asks whether the process exists. ESRCH alone means gone, as
// EPERM comes from a live process of another user. Zero and negative numbers would address process
// groups, so they count as not gone, and so does text that parsed to 0.
bool processGone(qint64 pid) {
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The versions in one file's folder, newest first.
QList<Version> versionsIn(const FileName& folder) {
    QList<Version> versions;
    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
        const QByteArray bytes = name.toLatin1();
        const std::optional<QDateTime> time = TimeOf(bytes);
        struct stat st {};
        // With lstat, a link that has a version's name is not taken for one. A file that vanished
        // since the listing is passed over as well.
        if (!time || ::lstat(folder.child(bytes).native(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        versions.append({folder.child(bytes), *time, qint64(st.st_size)});
    }
    // Equal times fall back on the name, so "...Z-3" comes before "...Z-2", and that before the
    // bare "...Z".
    std::sort(versions.begin(), versions.end(), [](const Version& a, const Version& b) {
        return a.time != b.time ? a.time > b.time : a.path.bytes() > b.path.bytes();
    });
    return versions;
}

} // namespace

QString RootFolder() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated like an unset one; it would make the place depend on
    // the working directory.
    QString root = state.startsWith(u'/') ? state : QDir::homePath() + u"/.local/state"_s;
    return root.isEmpty() ? QString() : root + u"/quillet/versions"_s;
}

QString SettingPath() {
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + u"/versions"_s;
}

bool Enabled() {
    QFile f(SettingPath());
    if (SettingPath().isEmpty() || !f.open(QIODevice::ReadOnly))
        return true;
    // The case and the white space around the word do not matter: "OFF" with a line end turns
    // versions off too.
    return f.read(16).trimmed().toLower() != "off";
}

FileName CanonicalOf(const FileName& file) {
    const FileName whole = file.canonical();
    if (!whole.isEmpty())
        return whole;
    // With its folder resolved and its name put back, a removed file still leads to the versions
    // folder it had, unless that name was itself a link.
    const FileName folder = file.folder().canonical();
    return folder.isEmpty() ? file.cleaned() : folder.child(file.baseName());
}

FileName FolderOf(const FileName& canonical) {
    // The hash tells apart files of one name in different places; the name after it is for people
    // who look into the folder. A file moved elsewhere gets another hash and so a new folder.
    const QByteArray hash =
        QCryptographicHash::hash(canonical.bytes(), QCryptographicHash::Sha256).toHex().left(32);
    return FileName::fromPath(RootFolder()).child(hash + '-' + shownName(canonical).toUtf8());
}

FileName MakeFolderOf(const FileName& canonical, QString* error) {
    const QString root = RootFolder();
    const FileName folder = FolderOf(canonical);
    if (root.isEmpty()) {
        *error = u"There is no state folder"_s;
        return {};
    }
    // Once the folder exists, this one call is enough. Both failing paths write the reason without
    // a test, so error must not be null.
    if (makePrivate(folder.bytes()))
        return folder;
    // The first time: the folders above it.
    QDir().mkpath(QFileInfo(root).path());
    if (!makePrivate(FileName::fromPath(root).bytes()) || !makePrivate(folder.bytes())) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    return folder;
}

QByteArray NameOf(const QDateTime& utc) {
    return utc.toUTC().toString(TimeFormat).toLatin1() + 'Z';
}

std::optional<QDateTime> TimeOf(QByteArrayView name) {
    const QRegularExpressionMatch m = versionName().match(QString::fromLatin1(name));
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern lets through digits that are no date, such as month 13; the parse refuses them.
    QDateTime t = QDateTime::fromString(m.captured(1), TimeFormat);
    if (!t.isValid())
        return std::nullopt;
    t.setTimeSpec(Qt::UTC);
    return t;
}

QByteArray FreeName(const FileName& folder, const QByteArray& name) {
    QByteArray free = name;
    // A dangling link counts as taken, because links are not followed. The name is looked up but
    // not reserved.
    for (int n = 2; ::faccessat(AT_FDCWD, folder.child(free).native(), F_OK, AT_SYMLINK_NOFOLLOW) ==
                        0;
         ++n)
        free = name + '-' + QByteArray::number(n);
    return free;
}

QList<Version> List(const FileName& canonical) {
    return versionsIn(FolderOf(canonical));
}

qint64 TotalLimit(const Limits& limits) {
    struct statvfs vfs {};
    const QByteArray root = FileName::fromPath(RootFolder()).bytes();
    if (::statvfs(root.constData(), &vfs) != 0)
        return limits.totalBytes;
    const qint64 free = qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
    // Dividing before multiplying keeps the product small. With 5,000,000,000 bytes free, 10
    // percent is 500,000,000, which is below the default 1 GiB and so becomes the limit.
    return std::min(limits.totalBytes, free / 100 * limits.freePercent);
}

void Prune(const Limits& limits, const QDateTime& now) {
    const QString root = RootFolder();
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<Version> all;
    const QDateTime oldest = now.addDays(-limits.maxAgeDays);
    auto drop = [](const FileName& path) { ::unlink(path.native()); };
    for (int f = 0; f < folders.size(); ++f) {
        if (!folderName().match(folders[f]).hasMatch())
            continue;
        const FileName folder = FileName::fromPath(root + u'/' + folders[f]);
        const QList<Version> versions = versionsIn(folder);
        int kept = 0;
        // The list runs from the newest, so with perFile at 20 the 21st version and those after it
        // go.
        for (const Version& v : versions) {
            if (v.time < oldest || kept >= limits.perFile) {
                drop(v.path);
                continue;
            }
            ++kept;
            all.append(v);
        }
        if (kept == 0)
            ::rmdir(folder.native()); // left while a save's pending link or a mark is in it
    }
    std::sort(all.begin(), all.end(), [](const Version& a, const Version& b) { return a.time < b.time; });
    qint64 total = 0;
    for (const Version& k : all)
        total += k.size;
    // Measured after the drops above, so that space they freed counts as free.
    const qint64 limit = TotalLimit(limits);
    // Oldest first over all files together, so a file may lose its last version here.
    for (const Version& k : all) {
        if (total <= limit)
            break;
        drop(k.path);
        total -= k.size;
        // The last version of a file takes its folder with it.
        ::rmdir(k.path.folder().native());
    }
}

void SweepPending(const FileName& folder, const FileName& file) {
    struct stat now {};
    const bool exists = ::stat(file.native(), &now) == 0;
    // A copy cut off before it was named: ".part-<pid>-<name>".
    for (const QString& name :
         QDir(folder.path()).entryList({u".part-*"_s}, QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = name.toLatin1();
        // In ".part-4711-x" the prefix takes 6 characters and the next dash is at 10, so mid(6, 4)
        // gives "4711". A live process may still be writing its copy.
        if (processGone(bytes.mid(6, bytes.indexOf('-', 6) - 6).toLongLong()))
            ::unlink(folder.child(bytes).native());
    }
    for (const QString& name :
         QDir(folder.path()).entryList({u".pending-*"_s}, QDir::Files | QDir::Hidden)) {
        const QByteArray bytes = name.toLatin1();
        const FileName path = folder.child(bytes);
        struct stat st {};
        if (::lstat(path.native(), &st) != 0)
            continue;
        if (exists && st.st_dev == now.st_dev && st.st_ino == now.st_ino) {
            ::unlink(path.native());
            continue;
        }
        // ".pending-<pid>-<the version's name>"
        const QByteArray rest = bytes.mid(int(sizeof PendingPrefix) - 1);
        // The prefix is 9 characters without its closing null.
        // ".pending-4711-20270105T140233.123Z" leaves "4711-20270105T140233.123Z", so the dash is
        // at 4, the pid is 4711 and the rest is the version's name.
        const qsizetype dash = rest.indexOf('-');
        bool ok = false;
        const qint64 pid = rest.left(dash).toLongLong(&ok);
        const QByteArray versionName = rest.mid(dash + 1);
        if (!ok || !processGone(pid))
            continue;
        if (!TimeOf(versionName)) {
            ::unlink(path.native());
            continue;
        }
        const QByteArray free = FreeName(folder, versionName);
        // link refuses a name that is taken, where a rename would replace the version there. The
        // new name shares the old file's inode and therefore its mode, which is why access is
        // narrowed afterwards.
        if (::link(path.native(), folder.child(free).native()) == 0 || errno == EEXIST)
            ::unlink(path.native());
        (void)::chmod(folder.child(free).native(), 0600);
    }
}

} // namespace FileVersions
