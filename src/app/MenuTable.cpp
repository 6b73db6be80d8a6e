#include "app/MenuTable.h"

#include "app/MDIForm1.h"
#include "app/RecentFilesMenu.h"
#include "cipher/CipherCommands.h"
#include "dialogs/Form2.h"
#include "documents/DocumentCommands.h"
#include "documents/WindowCommands.h"
#include "editing/EditCommands.h"
#include "editing/FindCommands.h"
#include "editing/Form3.h"
#include "editing/GoToLine.h"
#include "editing/InsertCommands.h"
#include "editing/ReplaceCommands.h"
#include "editing/ReplaceDialog.h"
#include "editing/SearchCommands.h"
#include "editing/UnWebPagify.h"
#include "files/FileCommands.h"
#include "files/PrintCommand.h"

namespace {

const MenuEntry Entries[] = {
    {0, "mnuFile", "&File", "", nullptr},
    {1, "mnuNew", "&New", "Ctrl+N", mnuNew_Click},
    {1, "mnuOpen", "&Open", "Ctrl+O", mnuOpen_Click},
    {1, "mnuSave", "&Save", "Ctrl+S", mnuSave_Click},
    {1, "mnuSaveAs", "Save &As", "", mnuSaveAs_Click},
    {1, "DummyR", "-", "", nullptr},
    {1, "mnuRecentFiles", "&Recent Files", "", nullptr},
    {2, "mnuRecentFile1", "&1", "", mnuRecentFile_Click<1>},
    {2, "mnuRecentFile2", "&2", "", mnuRecentFile_Click<2>},
    {2, "mnuRecentFile3", "&3", "", mnuRecentFile_Click<3>},
    {2, "mnuRecentFile4", "&4", "", mnuRecentFile_Click<4>},
    {2, "mnuRecentFile5", "&5", "", mnuRecentFile_Click<5>},
    {2, "mnuRecentFile6", "&6", "", mnuRecentFile_Click<6>},
    {2, "mnuRecentFile7", "&7", "", mnuRecentFile_Click<7>},
    {2, "mnuRecentFile8", "&8", "", mnuRecentFile_Click<8>},
    {2, "mnuRecentFile9", "&9", "", mnuRecentFile_Click<9>},
    {2, "mnuRecentFile10", "1&0", "", mnuRecentFile_Click<10>},
    {1, "DummyA", "-", "", nullptr},
    {1, "mnuPrint", "&Print", "Ctrl+P", mnuPrint_Click},
    {1, "DummyB", "-", "", nullptr},
    {1, "mnuClose", "&Close", "", mnuClose_Click},
    {1, "mnuCloseAll", "C&lose All", "", mnuCloseAll_Click},
    {1, "DummyAA", "-", "", nullptr},
    {1, "mnuExit", "E&xit", "Ctrl+Q", mnuExit_Click},

    {0, "mnuEdit", "&Edit", "", nullptr},
    {1, "mnuUndo", "&Undo", "Ctrl+Z", mnuUndo_Click},
    {1, "mnuRedo", "&Redo", "Ctrl+Y; Ctrl+Shift+Z", mnuRedo_Click},
    {1, "DummyC", "-", "", nullptr},
    {1, "mnuCut", "Cu&t", "Ctrl+X", mnuCut_Click},
    {1, "mnuCopy", "&Copy", "Ctrl+C", mnuCopy_Click},
    {1, "mnuPaste", "&Paste", "Ctrl+V", mnuPaste_Click},
    {1, "mnuDelete", "De&lete", "Del", mnuDelete_Click},
    {1, "DummyD", "-", "", nullptr},
    {1, "mnuSelectAll", "Select &All", "Ctrl+A", mnuSelectAll_Click},
    {1, "DummyE", "-", "", nullptr},
    {1, "mnuFind", "&Find", "Ctrl+F", mnuFind_Click},
    {1, "mnuFindNext", "Find &Next", "F3", mnuFindNext_Click},
    {1, "mnuFindPrevious", "Find Pre&vious", "Ctrl+Shift+G", mnuFindPrevious_Click},
    {1, "mnuReplace", "R&eplace...", "Ctrl+H", mnuReplace_Click},
    {1, "mnuGoToLine", "&Go to Line...", "Ctrl+G", mnuGoToLine_Click},

    {0, "mnuInsert", "&Insert", "", nullptr},
    {1, "mnuInsertDate", "&Date", "", nullptr},
    {2, "mnuInsertDateShort", "&Short", "", mnuInsertDateShort_Click},
    {2, "mnuInsertDateMedium", "&Medium", "", mnuInsertDateMedium_Click},
    {2, "mnuInsertDateLong", "&Long", "", mnuInsertDateLong_Click},
    {1, "mnuInsertTime", "&Time", "", nullptr},
    {2, "mnuInsertTimeShort", "&Short", "", mnuInsertTimeShort_Click},
    {2, "mnuInsertTimeMedium", "&Medium", "", mnuInsertTimeMedium_Click},
    {2, "mnuInsertTimeLong", "&Long", "", mnuInsertTimeLong_Click},
    {1, "mnuInsertFileName", "&FileName", "", mnuInsertFileName_Click},
    {1, "mnuInsertPathAndFile", "&Path and File", "", mnuInsertPathAndFile_Click},

    {0, "mnuFormat", "&Format", "", nullptr},
    {1, "mnuFont", "&Font", "F9", mnuFont_Click},
    {1, "DummyF", "-", "", nullptr},
    {1, "mnuEncryptHex", "&Encrypt (Hex)", "Shift+F1", mnuEncryptHex_Click},
    {1, "mnuDecryptHex", "&Decrypt (Hex)", "Shift+F2", mnuDecryptHex_Click},
    {1, "mnuEncryptBinary", "E&ncrypt (Binary)", "Shift+F3", mnuEncryptBinary_Click},
    {1, "mnuDecryptBinary", "De&crypt (Binary)", "Shift+F4", mnuDecryptBinary_Click},
    {1, "DummyG", "-", "", nullptr},
    {1, "mnuUnWebPagify", "Un&WebPagify", "Ctrl+W", mnuUnWebPagify_Click},

    {0, "mnuWindow", "&Window", "", nullptr},
    {1, "mnuArrHoriz", "Tile &Horizontally", "", mnuArrHoriz_Click},
    {1, "mnuArrVert", "Tile &Vertically", "", mnuArrVert_Click},
    {1, "mnuCascade", "&Cascade", "", mnuCascade_Click},
    {1, "mnuArrIcons", "&Arrange Icons", "", mnuArrIcons_Click},
    {1, "DummyK", "-", "", nullptr},
    {1, "mnuMinimizeAll", "&Minimize All", "", mnuMinimizeAll_Click},
    {1, "DummyL", "-", "", nullptr},
    {1, "mnuNextDoc", "&Next Document", "F1", mnuNextDoc_Click},
    {1, "mnuPreviousDoc", "&Previous Document", "F2", mnuPreviousDoc_Click},
};

} // namespace

std::span<const MenuEntry> MenuTable() {
    return Entries;
}
