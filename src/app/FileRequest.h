#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One thing handed to the program from outside to open in a document window: a file named on
// the command line, by a second instance or by a drop, or a text read from standard input.
struct FileRequest {
    enum class Kind : quint8 {
        File, // `path`: an absolute path
        Text, // `bytes`: the text's bytes, decoded as a file's are; `path` names it in messages
    };
    Kind kind = Kind::File;
    QString path;
    QByteArray bytes;
    // Set when the thing cannot be opened at all (standard input too large, a dropped URL that
    // is not a local file); told as Open tells a file it cannot read.
    QString error;

    static FileRequest file(QString path) { return {Kind::File, std::move(path), {}, {}}; }
    static FileRequest text(QString name) { return {Kind::Text, std::move(name), {}, {}}; }
    static FileRequest refused(QString path, QString why) {
        return {Kind::File, std::move(path), {}, std::move(why)};
    }

    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

using FileRequests = QList<FileRequest>;
