/*
 * Holds the main window's menu bar as one constant table and hands it out as a span.
 * MDIForm1::buildMenu() reads it from top to bottom, and the order and depth of the rows alone
 * decide which menu an item lands in; a new command therefore needs a row here and a function to
 * call, but no change there. The handlers take no arguments, so they find their window through
 * shared state, as mnuExit_Click() does with Module1::MainForm. Commands that differ only by an
 * encoding, a recent file's number or a line end choice are instances of one function template,
 * with the value fixed in the row.
 */
#include "app/MenuTable.h"

#include "app/MDIForm1.h"
#include "app/RecentFilesMenu.h"
#include "cipher/CipherCommands.h"
#include "dialogs/Form2.h"
#include "documents/DocumentCommands.h"
#include "documents/ViewCommands.h"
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
#include "editing/UndoHistoryDialog.h"
#include "files/FileCommands.h"
#include "files/LineEndsCommands.h"
#include "files/PrintCommand.h"
#include "files/ReloadCommands.h"
#include "files/VersionsCommands.h"

namespace {

using TextFile::Encoding;
using TextFile::LineEndsChoice;

// The first row must have depth 0, and depth may rise by only one from row to row: "&Insert" (0),
// "&Date" (1), "&Short" (2) puts Short into Date's submenu, and the next row of depth 1 returns to
// Insert. Names become object names; MDIForm1 finds "mnuRecentFiles" by its name, so renaming it
// here alone breaks that lookup. A key text used in two rows would be ambiguous to Qt, and neither
// command would run. "&File" and "&Format" share F on purpose of order: File stands first, so
// Alt+F opens it and F again moves on to Format.
const MenuEntry Entries[] = {
    {0, "mnuFile", "&File", "", nullptr},
    {1, "mnuNew", "&New", "Ctrl+N", mnuNew_Click},
    {1, "mnuOpen", "&Open", "Ctrl+O", mnuOpen_Click},
    {1, "mnuSave", "&Save", "Ctrl+S", mnuSave_Click},
    {1, "mnuSaveAs", "Save &As", "", mnuSaveAs_Click},
    {1, "mnuReload", "R&eload", "Ctrl+R", mnuReload_Click},
    {1, "mnuVersions", "Earlier &Versions...", "", mnuVersions_Click},
    {1, "mnuReopenWithEncoding", "Reopen &with Encoding", "", nullptr},
    {2, "mnuReopenUtf8", "UTF-8", "", mnuReopenWith_Click<Encoding::Utf8>},
    {2, "mnuReopenWindows1252", "Windows-1252", "", mnuReopenWith_Click<Encoding::Windows1252>},
    {2, "mnuReopenIso8859_1", "ISO-8859-1", "", mnuReopenWith_Click<Encoding::Iso8859_1>},
    {2, "mnuReopenIso8859_2", "ISO-8859-2", "", mnuReopenWith_Click<Encoding::Iso8859_2>},
    {2, "mnuReopenIso8859_3", "ISO-8859-3", "", mnuReopenWith_Click<Encoding::Iso8859_3>},
    {2, "mnuReopenIso8859_4", "ISO-8859-4", "", mnuReopenWith_Click<Encoding::Iso8859_4>},
    {2, "mnuReopenIso8859_5", "ISO-8859-5", "", mnuReopenWith_Click<Encoding::Iso8859_5>},
    {2, "mnuReopenIso8859_6", "ISO-8859-6", "", mnuReopenWith_Click<Encoding::Iso8859_6>},
    {2, "mnuReopenIso8859_7", "ISO-8859-7", "", mnuReopenWith_Click<Encoding::Iso8859_7>},
    {2, "mnuReopenIso8859_8", "ISO-8859-8", "", mnuReopenWith_Click<Encoding::Iso8859_8>},
    {2, "mnuReopenIso8859_9", "ISO-8859-9", "", mnuReopenWith_Click<Encoding::Iso8859_9>},
    {2, "mnuReopenIso8859_10", "ISO-8859-10", "", mnuReopenWith_Click<Encoding::Iso8859_10>},
    {2, "mnuReopenIso8859_11", "ISO-8859-11", "", mnuReopenWith_Click<Encoding::Iso8859_11>},
    {2, "mnuReopenIso8859_13", "ISO-8859-13", "", mnuReopenWith_Click<Encoding::Iso8859_13>},
    {2, "mnuReopenIso8859_14", "ISO-8859-14", "", mnuReopenWith_Click<Encoding::Iso8859_14>},
    {2, "mnuReopenIso8859_15", "ISO-8859-15", "", mnuReopenWith_Click<Encoding::Iso8859_15>},
    {2, "mnuReopenIso8859_16", "ISO-8859-16", "", mnuReopenWith_Click<Encoding::Iso8859_16>},
    {2, "mnuReopenWindows1250", "Windows-1250", "", mnuReopenWith_Click<Encoding::Windows1250>},
    {2, "mnuReopenWindows1251", "Windows-1251", "", mnuReopenWith_Click<Encoding::Windows1251>},
    {2, "mnuReopenWindows1253", "Windows-1253", "", mnuReopenWith_Click<Encoding::Windows1253>},
    {2, "mnuReopenWindows1254", "Windows-1254", "", mnuReopenWith_Click<Encoding::Windows1254>},
    {2, "mnuReopenWindows1255", "Windows-1255", "", mnuReopenWith_Click<Encoding::Windows1255>},
    {2, "mnuReopenWindows1256", "Windows-1256", "", mnuReopenWith_Click<Encoding::Windows1256>},
    {2, "mnuReopenWindows1257", "Windows-1257", "", mnuReopenWith_Click<Encoding::Windows1257>},
    {2, "mnuReopenWindows1258", "Windows-1258", "", mnuReopenWith_Click<Encoding::Windows1258>},
    {2, "mnuReopenKoi8R", "KOI8-R", "", mnuReopenWith_Click<Encoding::Koi8R>},
    {2, "mnuReopenKoi8U", "KOI8-U", "", mnuReopenWith_Click<Encoding::Koi8U>},
    {2, "mnuReopenShiftJis", "Shift_JIS", "", mnuReopenWith_Click<Encoding::ShiftJis>},
    {2, "mnuReopenShiftJisX0201", "Shift_JIS (JIS X 0201)", "",
     mnuReopenWith_Click<Encoding::ShiftJisX0201>},
    {2, "mnuReopenEucJp", "EUC-JP", "", mnuReopenWith_Click<Encoding::EucJp>},
    {2, "mnuReopenGb18030", "GB18030", "", mnuReopenWith_Click<Encoding::Gb18030>},
    {2, "mnuReopenBig5", "Big5", "", mnuReopenWith_Click<Encoding::Big5>},
    {2, "mnuReopenEucKr", "EUC-KR", "", mnuReopenWith_Click<Encoding::EucKr>},
    {2, "mnuReopenUtf16LeWithMark", "UTF-16 LE", "",
     mnuReopenWith_Click<Encoding::Utf16LeWithMark>},
    {2, "mnuReopenUtf16BeWithMark", "UTF-16 BE", "",
     mnuReopenWith_Click<Encoding::Utf16BeWithMark>},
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
    {1, "mnuUndoHistory", "Undo &History...", "", mnuUndoHistory_Click},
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
    {1, "DummyH", "-", "", nullptr},
    {1, "mnuLineEnds", "&Line Ends", "", nullptr},
    {2, "mnuLineEndsAsRead", "&As Read", "", mnuLineEnds_Click<LineEndsChoice::AsRead>},
    {2, "mnuLineEndsCrLf", "&CRLF", "", mnuLineEnds_Click<LineEndsChoice::CrLf>},
    {2, "mnuLineEndsLf", "&LF", "", mnuLineEnds_Click<LineEndsChoice::Lf>},
    {2, "mnuLineEndsCr", "C&R", "", mnuLineEnds_Click<LineEndsChoice::Cr>},
    {2, "DummyLE", "-", "", nullptr},
    {2, "mnuLineEndsForNewDocuments", "Use for &New Documents", "",
     mnuLineEndsForNewDocuments_Click},
    {1, "DummyV", "-", "", nullptr},
    {1, "mnuWordWrap", "Word W&rap", "", mnuWordWrap_Click},
    {1, "mnuLineNumbers", "Line Nu&mbers", "Ctrl+Shift+L", mnuLineNumbers_Click},
    {1, "mnuShowWhiteSpace", "Show White &Space", "", mnuShowWhiteSpace_Click},
    {1, "mnuZoomIn", "Zoom &In", "Ctrl++; Ctrl+=", mnuZoomIn_Click},
    {1, "mnuZoomOut", "Zoom &Out", "Ctrl+-", mnuZoomOut_Click},
    {1, "mnuResetZoom", "Reset &Zoom", "Ctrl+0", mnuResetZoom_Click},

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

// The span views the static array without copying it, so it and the text pointers in its rows stay
// valid for the whole run and the caller frees nothing. Its length comes from the array itself:
// there is no closing row to keep at the end, and a reader that looks one row ahead, as
// buildMenu() does, must check the size first.
std::span<const MenuEntry> MenuTable() {
    return Entries;
}
