#include "files/PrintCommand.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "platform/CommonDialog.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QFileInfo>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

QString failure(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty())
        return u"cannot write \"%1\""_s.arg(printer.outputFileName());
    return u"the printer \"%1\" did not take the job"_s.arg(printer.printerName());
}

// The lines of a text as the screen shows them.
QStringList lines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        out << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out << text.mid(start);
    return out;
}

// Qt scales a layout's tab distance by the device's resolution over the screen's. A probe
// layout tells that factor, so that the stops land `distance` device pixels apart.
double unscaledTabDistance(double distance, const QFont& font, QPaintDevice* device) {
    QTextLayout probe(u"\t"_s, font, device);
    QTextOption option;
    option.setTabStopDistance(distance);
    probe.setTextOption(option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLineWidth(1e9);
    probe.endLayout();
    const double reached = line.cursorToX(1);
    return reached > 0 ? distance * distance / reached : distance;
}

// One printed line: line `index` of a laid-out text line, and its top on its page.
struct PlacedLine {
    std::shared_ptr<QTextLayout> layout;
    int index;
    double y;
};
using Page = std::vector<PlacedLine>;

// Where a page starts: a row of a text line.
struct PageStart {
    qsizetype line = 0;
    int row = 0;
};

// Lays the lines out a page at a time, from any page's start, so that only one page is held
// at a time and a long text costs no more memory, in whatever order the pages are printed.
class Pager {
public:
    Pager(const QStringList& lines, const QFont& font, QPaintDevice* device,
          const QTextOption& option, const QSizeF& size, double emptyLineHeight)
        : m_lines(lines), m_font(font), m_device(device), m_option(option), m_size(size),
          m_emptyLineHeight(emptyLineHeight) {}

    // The page that starts at `from`; `next` becomes where the page after it starts, or
    // nothing after the last page.
    Page pageAt(PageStart from, std::optional<PageStart>& next) const {
        Page page;
        double y = 0;
        for (qsizetype line = from.line; line < m_lines.size(); ++line) {
            auto layout = std::make_shared<QTextLayout>(m_lines[line], m_font, m_device);
            layout->setTextOption(m_option);
            layout->beginLayout();
            for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine())
                l.setLineWidth(m_size.width());
            layout->endLayout();
            for (int i = line == from.line ? from.row : 0; i < layout->lineCount(); ++i) {
                const double h = layout->lineAt(i).height();
                if (y + h > m_size.height() && y > 0) {
                    next = PageStart{line, i};
                    return page;
                }
                page.push_back({layout, i, y});
                y += h;
            }
            if (layout->lineCount() == 0)
                y += m_emptyLineHeight;
        }
        next.reset();
        return page;
    }

private:
    const QStringList& m_lines;
    QFont m_font;
    QPaintDevice* m_device;
    QTextOption m_option;
    QSizeF m_size;
    double m_emptyLineHeight;
};

} // namespace

QString PrintText(QPrinter& printer, const QString& text) {
    const QFont font(QFont(), &printer); // the printer's default font, not the document's
    const QFontMetricsF fm(font, &printer);
    const QSizeF size = printer.pageLayout().paintRectPixels(printer.resolution()).size();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab stops every eight average characters, as on screen.
    option.setTabStopDistance(unscaledTabDistance(8 * fm.averageCharWidth(), font, &printer));
    const QStringList all = lines(text);
    const Pager pager(all, font, &printer, option, size, fm.lineSpacing());

    // The pages chosen in the dialog; Qt leaves it to the program to print only those, and in
    // the order chosen there.
    const QPageRanges chosen =
        printer.printRange() == QPrinter::PageRange ? printer.pageRanges() : QPageRanges();
    std::vector<PageStart> starts; // of the chosen pages, in the order of the text
    int pageCount = 0;
    for (std::optional<PageStart> at = PageStart{}; at;) {
        const PageStart here = *at;
        pager.pageAt(here, at);
        ++pageCount;
        if (chosen.isEmpty() || chosen.contains(pageCount))
            starts.push_back(here);
    }
    if (starts.empty()) // no blank sheet for a range past the end
        return u"the pages chosen start at page %1, and the text has %2"_s.arg(
            chosen.firstPage())
            .arg(pageCount == 1 ? u"one page"_s : u"%1 pages"_s.arg(pageCount));
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(starts.begin(), starts.end());

    QPainter painter;
    if (!painter.begin(&printer))
        return failure(printer);
    painter.setFont(font);
    bool first = true;
    const auto draw = [&](const Page& page) {
        if (!first && !printer.newPage())
            return false;
        first = false;
        for (const PlacedLine& p : page) {
            const QTextLine l = p.layout->lineAt(p.index);
            l.draw(&painter, QPointF(0, p.y - l.y()));
        }
        return true;
    };
    const auto drawChosen = [&](int copiesOfEach) {
        for (const PageStart& start : starts) {
            std::optional<PageStart> next;
            const Page page = pager.pageAt(start, next);
            for (int copy = 0; copy < copiesOfEach; ++copy)
                if (!draw(page))
                    return false;
        }
        return true;
    };
    // A printer that makes no copies itself (a PDF file) gets them all in the one job: each
    // copy whole after the other, or, with Collate cleared in the dialog, each page so often.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    bool ok = true;
    if (printer.collateCopies() || copies == 1) {
        for (int copy = 0; ok && copy < copies; ++copy)
            ok = drawChosen(1);
    } else {
        ok = drawChosen(copies);
    }
    if (!ok) {
        painter.end();
        return failure(printer);
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return failure(printer);
    return QString();
}

void mnuPrint_Click() {
    if (!MainForm)
        return;
    Platform::CommonDialog& d = MainForm->commonDialog();
    d.Flags = 0;
    QPrinter& printer = MainForm->printer();
    // The dialog shows what will be printed: the selection, where there is one, unless the
    // user chooses otherwise. Only a look: no document is made before the dialog.
    const Form1* shown = ActiveForm();
    const bool hasSelection = shown && shown->Text1->SelLength() > 0;
    printer.setPrintRange(hasSelection ? QPrinter::Selection : QPrinter::AllPages);
    if (!d.ShowPrinter(printer))
        return; // cancelled: nothing is printed
    printer.setCopyCount(short(d.Copies));
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    const TextControl::TextBox* t = Documents[a]->Text1;
    const QString selected =
        printer.printRange() == QPrinter::Selection ? t->SelText() : QString();
    // One item and a line end, as a file is written.
    const QString item = (selected.isEmpty() ? t->Text() : selected) + u"\r\n"_s;
    const QString error = PrintText(printer, item);
    if (!error.isEmpty())
        MainForm->dialogs().messageBox(MainForm, u"Cannot print: "_s + error,
                                       Platform::MessageButtons::Ok);
}
