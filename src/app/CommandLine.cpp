#include "app/CommandLine.h"

#include "app/LocalFileUrl.h"

#include <QRegularExpression>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace CommandLine {

namespace {

// A place in the text, counted from 1; 0 in either field means that it was not asked for.
struct Position {
    qint64 line = 0;
    qint64 column = 0;
};

// A line or column number; past what any text holds, it means the end all the same.
qint64 number(QStringView digits) {
    // The callers pass digits only, so the conversion fails just when the number is too large for
    // 64 bits. "0" is raised to 1, which keeps 0 free to mean "not asked for".
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    return ok ? std::max<qint64>(n, 1) : std::numeric_limits<qint64>::max();
}

// "+12" and "+12:5": where the caret goes in the next file.
std::optional<Position> positionOption(const QString& arg) {
    // \z, not $: $ would also match before a final line break.
    static const QRegularExpression form(u"^\\+(\\d+)(?::(\\d+))?\\z"_s);
    const QRegularExpressionMatch m = form.match(arg);
    if (!m.hasMatch())
        return std::nullopt;
    return Position{number(m.capturedView(1)),
                    m.capturedLength(2) ? number(m.capturedView(2)) : 0};
}

// A named file, with the line (and column) that a ":12" or ":12:5" after its name asks for
// when no file is called by the whole name.
FileRequest fileAt(const FileName& name, Position given, const Exists& exists) {
    // Only digits to the very end: \z, since $ also matches before a final line break; (?s) so
    // that a name with a line break in it is matched whole.
    static const QRegularExpression lineOnly(u"(?s)^(.+):(\\d+)\\z"_s);
    static const QRegularExpression lineAndColumn(u"(?s)^(.+):(\\d+):(\\d+)\\z"_s);
    // Matched as Latin-1, where each byte is one character: the name's bytes come back whole.
    const QString path = QString::fromLatin1(name.bytes());
    auto named = [](const QString& p) { return FileName::fromBytes(p.toLatin1()); };
    auto request = [&](const QString& p, Position at) {
        return FileRequest::file(named(p)).at(at.line, at.column);
    };
    if (exists(name))
        return request(path, given);
    // "a:12:5" where "a:12" is a file: its line 5.
    if (const auto m = lineOnly.match(path); m.hasMatch() && !m.captured(1).endsWith(u'/') &&
                                            exists(named(m.captured(1))))
        return request(m.captured(1), {number(m.capturedView(2)), 0});
    if (const auto m = lineAndColumn.match(path); m.hasMatch() && !m.captured(1).endsWith(u'/'))
        return request(m.captured(1), {number(m.capturedView(2)), number(m.capturedView(3))});
    if (const auto m = lineOnly.match(path); m.hasMatch() && !m.captured(1).endsWith(u'/'))
        return request(m.captured(1), {number(m.capturedView(2)), 0});
    return request(path, given);
}

// One slash after the colon is enough, but it is required: "file:notes" stays an ordinary file
// name.
bool isFileUrl(const QString& arg) {
    return arg.startsWith(u"file:/"_s, Qt::CaseInsensitive);
}

} // namespace

bool ExistsOnDisk(const FileName& path) {
    struct stat st {};
    // lstat does not follow a link, so a dangling one still counts. Any failure, such as a folder
    // that may not be searched, reads as "no such file".
    return ::lstat(path.native(), &st) == 0;
}

Parsed Parse(const QByteArrayList& arguments, const FileName& workingFolder, QtOptions qt,
             const Exists& exists, const QString& noWorkingFolder) {
    Parsed p;
    bool help = false, version = false, optionsEnded = false, standardInput = false;
    std::optional<Position> next; // from "+12", for the file after it
    auto add = [&](FileRequest r) {
        if (next && r.line == 0) {
            r.line = next->line;
            r.column = next->column;
        }
        next.reset();
        p.requests.append(std::move(r));
    };
    for (const QByteArray& bytes : arguments) {
        // Options are text; a file's name stays as the bytes it was given in.
        const QString arg = QString::fromLocal8Bit(bytes);
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"-") {
            // Standard input even after "--", as other tools read it; a file called "-" is "./-".
            if (!standardInput)
                add(FileRequest::text(QString::fromLatin1(StandardInputName)));
            else
                next.reset();
            standardInput = true;
        } else if (const auto at = optionsEnded ? std::nullopt : positionOption(arg)) {
            next = at;
        } else if (!optionsEnded && arg.startsWith(u'-')) {
            if (arg == u"--help" || arg == u"-h")
                help = true;
            else if (arg == u"--version")
                version = true;
            else if (arg == u"--new-instance")
                p.newInstance = true;
            else if (arg == u"--wait" || arg == u"-w")
                p.wait = true;
            else if (qt == QtOptions::Present && !arg.startsWith(u"--"))
                continue; // perhaps Qt's; told once Qt has taken its own
            else if (p.error.isEmpty())
                p.error = u"unknown option '%1'"_s.arg(arg);
        } else if (arg.isEmpty()) {
            add(FileRequest::refused(arg, u"The name is empty"_s));
        } else if (isFileUrl(arg)) {
            if (const std::optional<FileName> local = LocalFileOfUrl(QUrl(arg))) {
                const Position given = next.value_or(Position{});
                next.reset();
                add(fileAt(*local, given, exists));
            } else {
                add(FileRequest::refused(arg, u"It is not a local file"_s));
            }
        } else {
            const Position given = next.value_or(Position{});
            next.reset();
            const FileName name = FileName::fromBytes(bytes);
            if (!name.isAbsolute() && workingFolder.isEmpty())
                add(FileRequest::refused(
                    arg, u"%1, so a name relative to it names no file"_s.arg(
                             noWorkingFolder.isEmpty() ? u"The working folder cannot be told"_s
                                                       : noWorkingFolder)));
            else
                add(fileAt((name.isAbsolute() ? name : workingFolder.child(bytes)).cleaned(),
                           given, exists));
        }
    }
    if (!p.error.isEmpty())
        p.action = Parsed::Action::Error;
    else if (help)
        p.action = Parsed::Action::Help;
    else if (version)
        p.action = Parsed::Action::Version;
    if (p.action != Parsed::Action::Run)
        p.requests.clear();
    return p;
}

QByteArrayList ArgumentsOf(int argc, char** argv) {
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    return arguments;
}

QString HelpText() {
    return u"Usage: quillet [OPTION]... [FILE]...\n"
           u"Edit plain text files, up to 30 at a time, in one window.\n"
           u"\n"
           u"Each FILE opens in a document window of its own, read as the Open command reads\n"
           u"it; a FILE that is open already has its window brought to the front. A FILE that\n"
           u"does not exist yet, in a folder that does, opens as an empty document that Save\n"
           u"creates. A FILE may be a file:// address of this machine. With -, the text on\n"
           u"standard input is read to its end and opens as a new untitled document.\n"
           u"\n"
           u"+LINE or +LINE:COLUMN puts the caret there in the FILE that follows it;\n"
           u"FILE:LINE and FILE:LINE:COLUMN do the same when no file has that whole name.\n"
           u"\n"
           u"When Quillet already runs on this display for this user, it takes the files (and\n"
           u"the text of -, shown as it comes) and comes to the front, and this command ends\n"
           u"at once (with -, once standard input has ended).\n"
           u"\n"
           u"Options:\n"
           u"  -w, --wait      end only when every document this command opened is closed\n"
           u"                  (for GIT_EDITOR=\"quillet --wait\" and the like)\n"
           u"  --new-instance  start a new Quillet even when one is running\n"
           u"  -h, --help      show this help and exit\n"
           u"  --version       show the version and exit\n"
           u"  --              end of the options: every later argument is a FILE\n"
           u"\n"
           u"Qt's own options, such as -platform NAME or -style NAME, are accepted too.\n"
           u"Exit status: 0, 1 when --wait could not wait, or 2 when an option is wrong.\n"_s;
}

// QUILLET_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
QString VersionText() {
    return u"quillet " QUILLET_VERSION "\n"_s;
}

QString ErrorText(const QString& error) {
    return u"quillet: %1\nTry 'quillet --help' for more information.\n"_s.arg(error);
}

} // namespace CommandLine
