#include "app/CommandLine.h"


using namespace Qt::StringLiterals;

namespace CommandLine {

Parsed Parse(const QByteArrayList& arguments, const FileName& workingFolder, QtOptions qt) {
    Parsed p;
    bool help = false, version = false, optionsEnded = false, standardInput = false;
    for (const QByteArray& bytes : arguments) {
        // Options are text; a file's name stays as the bytes it was given in.
        const QString arg = QString::fromLocal8Bit(bytes);
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"-") {
            // Standard input even after "--", as other tools read it; a file called "-" is "./-".
            if (!standardInput)
                p.requests.append(FileRequest::text(QString::fromLatin1(StandardInputName)));
            standardInput = true;
        } else if (!optionsEnded && arg.startsWith(u'-')) {
            if (arg == u"--help" || arg == u"-h")
                help = true;
            else if (arg == u"--version")
                version = true;
            else if (arg == u"--new-instance")
                p.newInstance = true;
            else if (qt == QtOptions::Present && !arg.startsWith(u"--"))
                continue; // perhaps Qt's; told once Qt has taken its own
            else if (p.error.isEmpty())
                p.error = u"unknown option '%1'"_s.arg(arg);
        } else if (arg.isEmpty()) {
            p.requests.append(FileRequest::refused(arg, u"The name is empty"_s));
        } else {
            const FileName name = FileName::fromBytes(bytes);
            p.requests.append(
                FileRequest::file((name.isAbsolute() ? name : workingFolder.child(bytes)).cleaned()));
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
           u"creates. With -, the text on standard input is read to its end and opens as a new\n"
           u"untitled document.\n"
           u"\n"
           u"When Quillet already runs on this display for this user, it takes the files (and\n"
           u"the text of -) and comes to the front, and this command ends at once.\n"
           u"\n"
           u"Options:\n"
           u"  --new-instance  start a new Quillet even when one is running\n"
           u"  -h, --help      show this help and exit\n"
           u"  --version       show the version and exit\n"
           u"  --              end of the options: every later argument is a FILE\n"
           u"\n"
           u"Qt's own options, such as -platform NAME or -style NAME, are accepted too.\n"
           u"Exit status: 0, or 2 when an option is wrong.\n"_s;
}

QString VersionText() {
    return u"quillet " QUILLET_VERSION "\n"_s;
}

QString ErrorText(const QString& error) {
    return u"quillet: %1\nTry 'quillet --help' for more information.\n"_s.arg(error);
}

} // namespace CommandLine
