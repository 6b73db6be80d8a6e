/*
 * Keeps one settings object per main window as its child, and joins Module1's Match Case with two
 * of its flags into search options.
 */
#include "editing/SearchSettings.h"

#include "documents/MainWindow.h"
#include "documents/Module1.h"

using namespace Qt::StringLiterals;

SearchSettings& SearchSettings::of(QObject* mainWindow) {
    // Direct children only, so another object's settings deeper down are not taken.
    auto* s = mainWindow->findChild<SearchSettings*>(QString(), Qt::FindDirectChildrenOnly);
    if (!s)
        s = new SearchSettings(mainWindow); // owned by the main window
    return *s;
}

SearchSettings* SearchSettings::current() {
    if (!Module1::MainForm)
        return nullptr;
    return &of(Module1::MainForm);
}

Search::Options SearchSettings::options() const {
    return {Module1::MatchCase, wholeWord, regularExpression};
}
