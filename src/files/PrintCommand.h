#pragma once

#include <QString>

class QPrinter;

// File > Print: the selection, or the whole text, of the active document.
void mnuPrint_Click();

// Prints `text` as one job in the printer's own font within its page margins: lines end at
// CR LF (or a lone CR or LF), tab stops lie every eight average character widths, a line wider
// than the page goes on in the next line, and pages follow as needed. Where the printer makes
// no copies itself, the job holds every copy: collated unless the printer's collateCopies()
// is cleared. Only the pages of the printer's page range are printed, last first where its
// pageOrder() says so; a range that holds none of the text's pages prints nothing. Gives the
// reason when nothing could be printed or the printer fails, empty on success.
QString PrintText(QPrinter& printer, const QString& text);
