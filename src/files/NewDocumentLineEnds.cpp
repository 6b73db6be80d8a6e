/*
 * Keeps one line-end kind as a word in a file of the config folder. Set writes the word and Get
 * finds it again through the same table, while ForNewDocument turns it into a document's starting
 * choice. Nothing is cached, so each Get reads the file anew.
 */
#include "files/NewDocumentLineEnds.h"

#include "platform/ConfigFolder.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace NewDocumentLineEnds {

namespace {

// The same names as the journal's, one word on a line.
struct Name {
    TextFile::LineEndsChoice value;
    const char* name;
};
// AsRead has no entry: Set turns it into CrLf before its lookup, so Get cannot return it.
constexpr Name Names[] = {{TextFile::LineEndsChoice::CrLf, "crlf"},
                          {TextFile::LineEndsChoice::Lf, "lf"},
                          {TextFile::LineEndsChoice::Cr, "cr"}};

} // namespace

QString StorePath() {
    const QString folder = ConfigFolder();
    return folder.isEmpty() ? QString() : folder + u"/new-document-line-ends"_s;
}

TextFile::LineEndsChoice Get() {
    QFile f(StorePath());
    if (StorePath().isEmpty() || !f.open(QIODevice::ReadOnly))
        return TextFile::LineEndsChoice::CrLf;
    // Trimming drops the newline Set adds, so "lf\n" matches "lf".
    const QByteArray word = f.read(16).trimmed();
    for (const Name& n : Names)
        if (word == n.name)
            return n.value;
    return TextFile::LineEndsChoice::CrLf; // not ours: the default rather than a guess
}

TextFile::LineEndsChoice ForNewDocument() {
    const TextFile::LineEndsChoice kept = Get();
    return kept == TextFile::LineEndsChoice::CrLf ? TextFile::LineEndsChoice::AsRead : kept;
}

bool Set(TextFile::LineEndsChoice choice, QString* error) {
    if (choice == TextFile::LineEndsChoice::AsRead)
        choice = TextFile::LineEndsChoice::CrLf;
    QString reason;
    const QString folder = MakeConfigFolder(&reason);
    if (!folder.isEmpty()) {
        QSaveFile f(StorePath());
        QByteArray line;
        for (const Name& n : Names)
            if (n.value == choice)
                line = QByteArray(n.name) + '\n';
        // QSaveFile replaces the file only at commit, so a failure at any of these steps leaves
        // the earlier word in place.
        if (f.open(QIODevice::WriteOnly) && f.write(line) == line.size() && f.commit())
            return true;
        reason = f.errorString();
    }
    if (error)
        *error = reason;
    return false;
}

} // namespace NewDocumentLineEnds
