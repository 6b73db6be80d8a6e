#include "platform/CommonDialog.h"

#include "platform/Dialogs.h"

#include <QFileInfo>
#include <QPrinter>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Platform {

QStringList CommonDialog::NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // The description may already end with its pattern in parentheses, "Text Files
        // (*.TXT)"; Qt reads the patterns from the last parentheses, so those are replaced.
        QString description = parts[i];
        description.remove(QRegularExpression(u"\\s*\\([^()]*\\)\\s*$"_s));
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern == u"*.*") {
                patterns << u"*"_s; // every file, with or without a dot in its name
                continue;
            }
            patterns << pattern;
            // Names on this system are case-sensitive; list FILE.TXT beside file.txt.
            if (pattern.toUpper() != pattern)
                patterns << pattern.toUpper();
        }
        result << description + u" ("_s + patterns.join(u' ') + u')';
    }
    return result;
}

bool CommonDialog::showFile(bool save) {
    FileName.clear();
    FileTitle.clear();
    const auto chosen = m_dialogs.fileDialog(
        m_owner, save ? FileDialogKind::Save : FileDialogKind::Open, NameFilters(Filter),
        (Flags & FileMustExist) != 0, (Flags & OverwritePrompt) != 0);
    if (!chosen || chosen->isEmpty())
        return false;
    FileName = *chosen;
    FileTitle = QFileInfo(FileName).fileName();
    return true;
}

bool CommonDialog::ShowOpen() {
    return showFile(false);
}

bool CommonDialog::ShowSave() {
    return showFile(true);
}

bool CommonDialog::ShowPrinter(QPrinter& printer) {
    if (!m_dialogs.printerDialog(m_owner, printer))
        return false;
    Copies = printer.copyCount();
    return true;
}

bool CommonDialog::ShowColor() {
    const QColor initial(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
    const auto chosen = m_dialogs.colorDialog(m_owner, initial);
    if (!chosen)
        return false;
    Color = static_cast<unsigned int>(chosen->red()) |
            (static_cast<unsigned int>(chosen->green()) << 8) |
            (static_cast<unsigned int>(chosen->blue()) << 16);
    return true;
}

} // namespace Platform
