#pragma once

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace Platform {

class Dialogs;

// The shared file, printer and colour dialog object: callers set properties, call a Show
// operation, then read the results. Each Show call sets its own results afresh.
class CommonDialog {
public:
    // Flag values understood by the file dialogs.
    static constexpr int HideReadOnly = 0x4;
    static constexpr int OverwritePrompt = 0x2;
    static constexpr int FileMustExist = 0x1000;

    CommonDialog(Dialogs& dialogs, QWidget* owner) : m_dialogs(dialogs), m_owner(owner) {}

    // "Description|pattern|Description|pattern...".
    QString Filter;
    int Flags = 0;
    // Full path of the chosen file, empty when none was chosen.
    QString FileName;
    // The chosen file's name without its folder.
    QString FileTitle;
    int Copies = 1;
    // 32-bit RGB, red in the low byte.
    unsigned int Color = 0;

    // Each gives false when the user cancelled; FileName is then empty.
    bool ShowOpen();
    bool ShowSave();
    // Lets the user choose `printer`; Copies is read back from it.
    bool ShowPrinter(QPrinter& printer);
    // On Cancel Color keeps its value and false is given.
    bool ShowColor();

    // The Qt name filters for a "Description|pattern|..." filter.
    static QStringList NameFilters(const QString& filter);

private:
    bool showFile(bool save);

    Dialogs& m_dialogs;
    QWidget* m_owner;
};

} // namespace Platform
