#pragma once

#include "platform/FileName.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One thing handed to the program from outside to open in a document window: a file named on
// the command line, by a second instance or by a drop, or a text read from standard input.
struct FileRequest {
    enum class Kind : quint8 {
        File, // `name`: an absolute path
        Text, // `bytes`: the text's bytes, decoded as a file's are; `name` names it in messages
    };
    Kind kind = Kind::File;
    FileName name;
    QByteArray bytes;
    // Set when the thing cannot be opened at all (standard input too large, a dropped URL that
    // is not a local file); told as Open tells a file it cannot read.
    QString error;
    // Where the caret goes once it is open, counted from 1; 0 when not asked for.
    qint64 line = 0;
    qint64 column = 0;

    // The name as messages show it.
    QString shownName() const { return name.path(); }

    static FileRequest file(const QString& path) { return file(FileName::fromPath(path)); }
    static FileRequest file(FileName name) { return {Kind::File, std::move(name), {}, {}, 0, 0}; }
    static FileRequest text(const QString& name) {
        return {Kind::Text, FileName::fromPath(name), {}, {}, 0, 0};
    }
    static FileRequest refused(const QString& name, QString why) {
        return {Kind::File, FileName::fromPath(name), {}, std::move(why), 0, 0};
    }
    FileRequest at(qint64 l, qint64 c = 0) && {
        line = l;
        column = c;
        return std::move(*this);
    }

    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

using FileRequests = QList<FileRequest>;
