#pragma once

#include "editing/SearchPattern.h"

#include <QObject>
#include <QPointer>

#include <optional>

// The Replace dialog's options beside Match Case, and where Find Previous goes on: kept for the
// session by the main window, which owns them, so that a new main window starts afresh.
class SearchSettings : public QObject {
    Q_OBJECT

public:
    // The settings of `mainWindow`, made when first asked for.
    static SearchSettings& of(QObject* mainWindow);
    // Those of the main window, or none when it has gone.
    static SearchSettings* current();

    bool wholeWord = false;
    bool regularExpression = false;
    // Where the selection was when Find Previous last said "Cannot Find": its next search
    // starts at the end of the text while the selection is still there, else at the caret.
    struct Miss {
        QPointer<QObject> text;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<Miss> previousMissed;
    // The same for the Replace dialog's Find Next, which then starts at the text's start.
    std::optional<Miss> nextMissed;

    // The options now, Match Case included.
    Search::Options options() const;

private:
    using QObject::QObject;
};
