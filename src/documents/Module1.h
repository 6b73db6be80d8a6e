#pragma once

#include "platform/FileName.h"
#include "textbox/TextSnapshot.h"

#include <QPointer>
#include <QString>

#include <array>

class Form1;
class MainWindow;

// The document table and the editor's shared state: one instance for the program.
namespace Module1 {

inline constexpr short MaxDocuments = 30;

// Per-slot tables, indexed by slot number 1 to 30 (index 0 is unused).
template <class T> using SlotTable = std::array<T, MaxDocuments + 1>;

extern SlotTable<QPointer<Form1>> Documents;
extern SlotTable<bool> SlotInUse;
// A snapshot shares the text's pieces: taking one copies no text.
extern SlotTable<TextControl::TextSnapshot> UndoText;
extern SlotTable<bool> Modified;
extern SlotTable<QString> DocFileTitle;
// The name as the system gave it; DocFileTitle is its readable last part.
extern SlotTable<FileName> DocFilePath;

extern bool UndoGuard;
// 1-based position of the last hit; wide enough for any text the control holds.
extern qsizetype FindPos;
extern QString FindText;
extern bool MatchCase;
extern bool LoadingText;
extern short NewDocIndex;

// The main window whose document windows the table holds, as the layers below it see it.
extern QPointer<MainWindow> MainForm;

// Back to the start state, for a new main window.
void Reset(MainWindow* mainForm);

// Claims the lowest free slot, or gives -1 when all 30 are in use.
short FindFreeSlot();
// The New command: a new document window in the lowest free slot, shown and active.
void CreateDocument();
// The slot of the active document window, creating a document when none is open. Gives -1
// only when no window can be had even then (every slot marked in use, none open); the
// calling command then ends.
short ActiveDocIndex();
// Records the active document's text for Undo.
void TakeUndoSnapshot();

// The document window of the main window that is current, or none.
Form1* ActiveForm();

} // namespace Module1
