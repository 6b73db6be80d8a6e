#pragma once

#include "app/FileRequest.h"

#include <QString>
#include <QStringList>

#include <functional>

// The program's arguments as a plain list of what to do: no file system, no window.
namespace CommandLine {

// How `quillet -` names standard input in its messages.
inline constexpr char StandardInputName[] = "-";

struct Parsed {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Run: in the order given. Files have absolute paths; standard input is a Text request
    // whose bytes are still to be read (at most one, however often "-" is given).
    FileRequests requests;
    bool newInstance = false; // --new-instance: do not hand the files to a running instance
    bool wait = false;        // --wait: end only once every document opened here is closed
    QString error;            // Error: one line, without the program's name
};

enum class QtOptions {
    Removed, // Qt has taken its own options (-platform NAME, -style NAME...) out already
    Present, // they may still be there: single-dash options are passed over, not refused
};

// Whether anything, even a dangling link, has this absolute path: `notes.txt:12` is a line of
// notes.txt only when no file is called so.
using Exists = std::function<bool(const QString& path)>;
bool ExistsOnDisk(const QString& path);

// `arguments` without the program's name; relative paths are taken from `workingFolder`.
Parsed Parse(const QStringList& arguments, const QString& workingFolder,
             QtOptions qt = QtOptions::Removed, const Exists& exists = ExistsOnDisk);

QString HelpText();
QString VersionText();
// The two lines an unknown option prints to standard error.
QString ErrorText(const QString& error);

} // namespace CommandLine
