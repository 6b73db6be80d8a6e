#pragma once

#include "app/FileRequest.h"

#include <QByteArrayList>
#include <QString>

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
using Exists = std::function<bool(const FileName& path)>;
bool ExistsOnDisk(const FileName& path);

// `arguments` without the program's name, as the system gave them: a file's name is kept as its
// bytes. Relative paths are taken from `workingFolder`; where it is empty (it cannot be told,
// for the reason `noWorkingFolder`), each is refused, never guessed.
Parsed Parse(const QByteArrayList& arguments, const FileName& workingFolder,
             QtOptions qt = QtOptions::Removed, const Exists& exists = ExistsOnDisk,
             const QString& noWorkingFolder = {});

// The bytes of argv[0] to argv[argc - 1].
QByteArrayList ArgumentsOf(int argc, char** argv);

QString HelpText();
QString VersionText();
// The two lines an unknown option prints to standard error.
QString ErrorText(const QString& error);

} // namespace CommandLine
