#pragma once

#include "platform/FileIdentity.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <optional>

class Form1;
class QMdiArea;

// Notices when another program changes, replaces or removes the file of an open document, and
// says so in the bar of that document's window. It looks when a document window becomes
// active, when Quillet does, every few seconds while Quillet is active, and when the system's
// file watcher reports the file. New times alone, or the same bytes written again, are no
// change: the same test as Save's question (ChangedSince).
class DiskChanges : public QObject {
    Q_OBJECT

public:
    DiskChanges(QMdiArea* area, QObject* parent);

    // How often the files are looked at while Quillet is active.
    static constexpr int PollMs = 2000;

    // Looks at the file of `form`, or of every document, now.
    void check(Form1* form);
    void checkAll();

private:
    enum class Found { Nothing, Changed, Gone };
    struct Watched {
        Found found = Found::Nothing;
        // What the file was when the user chose Ignore: the bar stays away until it changes
        // again. Nothing for a file that was gone then.
        std::optional<std::optional<FileIdentity>> ignored;
    };

    Watched& watched(Form1* form);
    void show(Form1* form);
    void ignore(Form1* form);
    // Whether the file is still what it was when the user chose Ignore.
    static bool stillAsIgnored(Watched& w, const std::optional<FileIdentity>& now,
                               const FileName& path);
    void fileReported(const QString& path);
    void watchOpenFiles();

    QMdiArea* m_area;
    QTimer m_poll;
    QFileSystemWatcher m_watcher;
    QHash<const Form1*, Watched> m_watched;
};
