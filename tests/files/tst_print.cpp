/*
 * Runs the Print command against a scripted printer dialog that sends the output to a PDF, then
 * reads the PDF back with poppler's command line tools to see what was printed. printToPdf is the
 * path most tests take: it queues the dialog's answer, runs the command, and turns the tools'
 * output into a Printed with text, page count and word positions. Tests where no PDF should come
 * out script the dialog themselves and check the message or that the file is absent. The dialog's
 * answer has to be queued before the command runs.
 */
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Prints through the command into a PDF file and gives its text and page count.
struct Word {
    // One entry of pdftotext's -bbox output; the tab stop test measures these positions.
    QString text;
    double x, y; // left and top, in points
};
// What the tools read from one PDF. The text keeps pdftotext's form feed after each page, and
// pageTexts splits on it, dropping empty parts, so a page without any text would not be counted
// there although it counts in pages.
struct Printed {
    QString text;
    int pages = 0;
    QList<Word> words; // as laid out on the page
    QStringList pageTexts() const { return text.split(u'\f', Qt::SkipEmptyParts); }
};

// `choose` does in the dialog what a user does beyond the file and the copies.
std::optional<Printed> printToPdf(AppFixture& app, const QString& pdf, int copies = 1,
                                  bool collate = true,
                                  const std::function<void(QPrinter&)>& choose = {}) {
    // The lambda works on the printer while the dialog is up, within app.run below, so the locals
    // it captures by reference are still alive. `choose` runs last and can therefore read or
    // override what was set before it.
    app.dialogs.expectPrinter(true, [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setCopyCount(copies);
        p.setCollateCopies(collate);
        // An empty std::function must not be called: it would throw std::bad_function_call.
        if (choose)
            choose(p);
    });
    app.run("mnuPrint");
    // The three tools only read the finished PDF, so they can run side by side. The final "-"
    // makes pdftotext write to its standard output instead of a file.
    QProcess text, info, boxes;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    info.start(u"pdfinfo"_s, {pdf});
    boxes.start(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    // A PDF that was never written makes pdftotext exit with an error, so the caller gets nullopt
    // and its QVERIFY fails there, not later on empty text.
    if (!text.waitForFinished() || !info.waitForFinished() || !boxes.waitForFinished() ||
        text.exitCode() != 0 || boxes.exitCode() != 0)
        return std::nullopt;
    Printed p;
    // Ligatures of the printer's font come back as their letters.
    p.text =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    // "Pages:" is six characters long, so mid(6) leaves the padded number: "Pages:   3" gives 3.
    // Without such a line the count stays 0, which no test accepts.
    for (const QString& line : meta.split(u'\n'))
        if (line.startsWith(u"Pages:"_s))
            p.pages = line.mid(6).trimmed().toInt();
    // Captures are left, top, text, while Word wants the text first, hence the order 3, 1, 2
    // below. A line with xMin="72.0" yMin="80.5" around "second" gives {"second", 72.0, 80.5}.
    static const QRegularExpression word(
        u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"_s);
    for (const auto& m : word.globalMatch(QString::fromUtf8(boxes.readAllStandardOutput())))
        p.words.append({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    return p;
}

// Takes out all white space, line breaks and form feeds included, so text broken over lines or
// pages can be compared with its unbroken source: "12\n34\f5" becomes "12345".
QString words(const QString& s) {
    return s.simplified().remove(u' ');
}

} // namespace

// Each test builds its own AppFixture, but the temporary folder lasts for the whole run. PDF names
// therefore differ from test to test, and rows that share a name overwrite the file.
class TestPrint : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() {
        // QProcess::execute gives a negative number when the program cannot be started, so a
        // missing tool lands here as well. A skip in initTestCase skips every test of the class.
        if (QProcess::execute(u"pdftotext"_s, {u"-v"_s}) != 0)
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void selectionOrWholeText() {
        AppFixture app;
        app.text(1)->SetText(u"first line\r\nsecond line\r\nthird"_s);
        auto whole = printToPdf(app, dir.filePath(u"whole.pdf"_s));
        QVERIFY(whole);
        QCOMPARE(whole->pages, 1);
        QStringList lines = whole->text.split(u'\n');
        QCOMPARE(lines.value(0).trimmed(), u"first line"_s);
        QCOMPARE(lines.value(1).trimmed(), u"second line"_s);
        QCOMPARE(lines.value(2).trimmed(), u"third"_s);

        // "first line" is 10 characters and its CR LF two more, so offset 12 is the "s" of
        // "second" and length 6 covers just that word.
        app.text(1)->SetSelStart(12);
        app.text(1)->SetSelLength(6);
        auto part = printToPdf(app, dir.filePath(u"part.pdf"_s));
        QVERIFY(part);
        QCOMPARE(part->text.trimmed(), u"second"_s);
        // Holds when printing leaves the document unmodified; if it is marked as modified, the
        // title has to show the star too.
        QVERIFY(!Modified[1] || app.doc(1)->windowTitle().startsWith(u'*'));
    }

    void emptyDocumentIsOneEmptyLine() {
        AppFixture app;
        auto p = printToPdf(app, dir.filePath(u"empty.pdf"_s));
        QVERIFY(p);
        QCOMPARE(p->pages, 1);
        QCOMPARE(p->text.trimmed(), QString());
    }

    void pagesFollowAndLongLinesGoOn() {
        AppFixture app;
        QString text;
        for (int i = 1; i <= 200; ++i)
            text += u"line %1\r\n"_s.arg(i);
        app.text(1)->SetText(text);
        auto tall = printToPdf(app, dir.filePath(u"tall.pdf"_s));
        QVERIFY(tall);
        // 200 lines fill three pages with the default font and paper. The copies and page range
        // tests below count on the same figure.
        QCOMPARE(tall->pages, 3);
        for (int i = 1; i <= 200; ++i) // every line once, none lost at a page break
            QCOMPARE(tall->text.count(QRegularExpression(u"\\bline %1\\b"_s.arg(i))), 1);

        // Digits without a single space leave no word boundary to break at, so the line can only
        // go on by being cut between characters.
        QString wide;
        for (int i = 0; i < 1200; ++i)
            wide += QString::number(i % 10);
        app.text(1)->SetText(wide);
        auto broad = printToPdf(app, dir.filePath(u"wide.pdf"_s));
        QVERIFY(broad);
        QCOMPARE(words(broad->text), wide); // every character is on the page
        // Three line breaks inside the trimmed text mean at least four printed lines; a line
        // running off the paper would give none.
        QVERIFY(broad->text.trimmed().count(u'\n') >= 3);
    }

    // Tab stops lie every eight average character widths of the printer's font, as on screen.
    void tabStopsInThePrintersFont_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<int>>("stops"); // the tab stop each word starts at
        QTest::newRow("a tab b tab c") << u"a\tb\tc"_s << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                       << QList<int>{0, 1, 2};
        QTest::newRow("leading tab") << u"\tx"_s << QStringList{u"x"_s} << QList<int>{1};
        // The first tab goes to stop 1 and the second on to stop 2, so consecutive tabs must not
        // be merged into one.
        QTest::newRow("two tabs") << u"p\t\tq"_s << QStringList{u"p"_s, u"q"_s}
                                  << QList<int>{0, 2};
        QTest::newRow("eight columns")
            << u"1\t2\t3\t4\t5\t6\t7\t8"_s
            << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s}
            << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    }
    // The local `words` hides the helper function of that name here.
    void tabStopsInThePrintersFont() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QFETCH(QList<int>, stops);
        AppFixture app;
        // A first line marks where lines start.
        app.text(1)->SetText(u"|\r\n"_s + line);
        auto p = printToPdf(app, dir.filePath(u"tabs.pdf"_s));
        QVERIFY(p);
        QCOMPARE(p->pages, 1);
        QCOMPARE(p->text.split(u'\n').value(1).simplified(), words.join(u' '));
        // One word more than the row lists: the bar on the first line, which is words[0] and gives
        // the left edge.
        QCOMPARE(p->words.size(), words.size() + 1);
        QPrinter& printer = app.main.printer();
        // The width is measured in the printer's dots, and 72 / resolution turns dots into the
        // points pdftotext reports. At 1200 dpi, an average width of 100 dots would make a stop 8
        // * 100 * 72 / 1200 = 48 points.
        const double tab = 8 * QFontMetricsF(QFont(QFont(), &printer), &printer).averageCharWidth() *
                           72.0 / printer.resolution();
        const double left = p->words[0].x;
        for (int i = 0; i < words.size(); ++i) {
            const Word& w = p->words[i + 1];
            QCOMPARE(w.text, words[i]);
            QCOMPARE(w.y, p->words[1].y); // all on one line
            QVERIFY2(std::abs(w.x - (left + stops[i] * tab)) < 1.0,
                     qPrintable(u"%1 at %2, stop %3 at %4"_s.arg(w.text).arg(w.x).arg(stops[i])
                                    .arg(left + stops[i] * tab)));
        }
    }

    // A PDF makes no copies itself: the pages are printed that many times in the one job,
    // each copy whole before the next, or each page so often where Collate is cleared.
    void copiesArePrintedInTheJob_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pagesPerCopy");
        QTest::newRow("1 copy of 1 page") << 1 << true << 3 << 1;
        QTest::newRow("2 copies of 1 page") << 2 << true << 3 << 1;
        QTest::newRow("3 copies of 3 pages, collated") << 3 << true << 200 << 3;
        QTest::newRow("2 copies of 3 pages, not collated") << 2 << false << 200 << 3;
    }
    void copiesArePrintedInTheJob() {
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(int, lines);
        QFETCH(int, pagesPerCopy);
        AppFixture app;
        QString text;
        for (int i = 1; i <= lines; ++i)
            text += u"line %1\r\n"_s.arg(i);
        app.text(1)->SetText(text);
        // The row's tag is part of the name, so each row prints to a file of its own.
        auto p = printToPdf(app, dir.filePath(u"copies-%1.pdf"_s.arg(QString::fromLatin1(QTest::currentDataTag()))),
                            copies, collate);
        QVERIFY(p);
        QCOMPARE(p->pages, copies * pagesPerCopy);
        const QStringList pages = p->pageTexts();
        QCOMPARE(pages.size(), copies * pagesPerCopy);
        // Where page n of the text is first printed.
        const auto firstOf = [&](int n) { return collate ? n : n * copies; };
        // Compares each printed page with the first print of the same text page. Collated, 3
        // copies of 3 pages: index 7 is page 7 % 3 = 1, first at 1. Not collated, 2 copies: index
        // 5 is page 5 / 2 = 2, first at 2 * 2 = 4.
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(pages[i], pages[firstOf(collate ? i % pagesPerCopy : i / copies)]);
        for (int n = 0; n < pagesPerCopy; ++n) { // every page of the text, in order
            const QString& first = pages[firstOf(n)];
            QVERIFY(n > 0 || first.contains(u"line 1\n"_s));
            QVERIFY(n < pagesPerCopy - 1 || first.contains(u"line %1\n"_s.arg(lines)));
            QVERIFY(n == 0 || first != pages[firstOf(n - 1)]);
        }
        QCOMPARE(app.main.printer().copyCount(), copies); // the printer is told, too
    }

    // The dialog opens with the selection chosen where there is one; what the user then
    // chooses there is what is printed.
    void dialogChoosesWhatIsPrinted_data() {
        QTest::addColumn<int>("selLength");
        QTest::addColumn<int>("chosen"); // QPrinter::PrintRange; -1: as the dialog opened
        QTest::addColumn<int>("opened");
        QTest::addColumn<QString>("printed");
        QTest::newRow("selection, kept")
            << 6 << -1 << int(QPrinter::Selection) << u"second"_s;
        QTest::newRow("selection, but All chosen")
            << 6 << int(QPrinter::AllPages) << int(QPrinter::Selection)
            << u"first line second line"_s;
        QTest::newRow("no selection") << 0 << -1 << int(QPrinter::AllPages)
                                      << u"first line second line"_s;
    }
    void dialogChoosesWhatIsPrinted() {
        QFETCH(int, selLength);
        QFETCH(int, chosen);
        QFETCH(int, opened);
        QFETCH(QString, printed);
        AppFixture app;
        app.text(1)->SetText(u"first line\r\nsecond line"_s);
        app.text(1)->SetSelStart(12);
        app.text(1)->SetSelLength(selLength);
        // No print range is -1, so the comparison with `opened` also fails if the dialog was never
        // shown.
        int seen = -1;
        // The range is read before it is changed; this is what the command had preset when the
        // dialog opened.
        auto p = printToPdf(app, dir.filePath(u"range.pdf"_s), 1, true, [&](QPrinter& printer) {
            seen = int(printer.printRange());
            if (chosen >= 0)
                printer.setPrintRange(QPrinter::PrintRange(chosen));
        });
        QVERIFY(p);
        QCOMPARE(seen, opened);
        QCOMPARE(p->text.simplified(), printed);
    }

    // Pages chosen in the dialog are the only ones printed, in every copy, and in the order
    // chosen there: Reverse prints the last first.
    void pageRangeInEveryCopy_data() {
        QTest::addColumn<int>("from"); // 0: all pages
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QList<int>>("pages"); // the text's pages, as printed
        QTest::newRow("page 2") << 2 << 2 << 1 << true << false << QList<int>{2};
        QTest::newRow("pages 2 to 3, 2 copies collated")
            << 2 << 3 << 2 << true << false << QList<int>{2, 3, 2, 3};
        QTest::newRow("pages 1 to 2, 2 copies not collated")
            << 1 << 2 << 2 << false << false << QList<int>{1, 1, 2, 2};
        // The end of the range is cut to the last page: 3 to 9 of three pages is page 3 alone.
        QTest::newRow("to past the end") << 3 << 9 << 1 << true << false << QList<int>{3};
        QTest::newRow("all, reverse") << 0 << 0 << 1 << true << true << QList<int>{3, 2, 1};
        QTest::newRow("pages 1 to 2, reverse") << 1 << 2 << 1 << true << true
                                               << QList<int>{2, 1};
        QTest::newRow("all, 2 copies collated, reverse")
            << 0 << 0 << 2 << true << true << QList<int>{3, 2, 1, 3, 2, 1};
        // All three rules together: 2 to 9 is cut to 2 to 3, reversed to 3, 2, and each page is
        // then printed twice before the next.
        QTest::newRow("pages 2 to 9, 2 copies not collated, reverse")
            << 2 << 9 << 2 << false << true << QList<int>{3, 3, 2, 2};
    }
    void pageRangeInEveryCopy() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(bool, reverse);
        QFETCH(QList<int>, pages);
        AppFixture app;
        QString text;
        for (int i = 1; i <= 200; ++i)
            text += u"line %1\r\n"_s.arg(i);
        app.text(1)->SetText(text);
        // The text's own pages, printed whole, to compare with.
        auto whole = printToPdf(app, dir.filePath(u"pages-whole.pdf"_s));
        QVERIFY(whole);
        const QStringList own = whole->pageTexts();
        // The rows name pages up to 3, so the lookup own[n - 1] below stays in range only with
        // exactly three pages.
        QCOMPARE(own.size(), 3);
        auto p = printToPdf(app, dir.filePath(u"pages.pdf"_s), copies, collate, [&](QPrinter& pr) {
            if (from > 0) {
                pr.setPrintRange(QPrinter::PageRange);
                pr.setFromTo(from, to);
            }
            pr.setPageOrder(reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        });
        QVERIFY(p);
        QCOMPARE(p->pages, pages.size());
        QStringList expected;
        // Page numbers count from 1 and the list from 0: {3, 3, 2, 2} picks own[2], own[2],
        // own[1], own[1].
        for (int n : pages)
            expected << own[n - 1];
        QCOMPARE(p->pageTexts(), expected);
    }

    // A range that holds none of the text's pages prints nothing, not even a blank sheet, and
    // says why.
    void rangePastTheLastPagePrintsNothing_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("page 2 of 1")
            << 3 << 2 << 2
            << u"Cannot print: the pages chosen start at page 2, and the text has one page"_s;
        QTest::newRow("pages 5 to 8 of 3")
            << 200 << 5 << 8
            << u"Cannot print: the pages chosen start at page 5, and the text has 3 pages"_s;
    }
    void rangePastTheLastPagePrintsNothing() {
        QFETCH(int, lines);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, message);
        AppFixture app;
        QString text;
        for (int i = 1; i <= lines; ++i)
            text += u"line %1\r\n"_s.arg(i);
        app.text(1)->SetText(text);
        const QString pdf = dir.filePath(u"past-the-end.pdf"_s);
        // Both rows use this name, so a file left from an earlier row must not be taken for one
        // printed now.
        QFile::remove(pdf);
        // printToPdf is of no use here: it would run the tools on a PDF that is not meant to
        // exist.
        app.dialogs.expectPrinter(true, [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(from, to);
        });
        app.dialogs.expectMessage();
        app.run("mnuPrint");
        QVERIFY(app.dialogs.done());
        QCOMPARE(app.dialogs.messages(), QStringList{message});
        QVERIFY(!QFile::exists(pdf));
        // The refused job must not leave the printer active, as the main window keeps using the
        // same one.
        QCOMPARE(app.main.printer().printerState(), QPrinter::Idle);
    }

    // The file is chosen in the dialog before it is cancelled, so only the cancel keeps the PDF
    // from being written. The second print, in the same window, shows that a cancelled one does
    // not block the next.
    void cancelPrintsNothingAndCopiesAreSet() {
        AppFixture app;
        const QString pdf = dir.filePath(u"cancelled.pdf"_s);
        app.dialogs.expectPrinter(false, [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        app.run("mnuPrint");
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(printToPdf(app, dir.filePath(u"copies.pdf"_s), 2));
        QCOMPARE(app.main.printer().copyCount(), 2);
    }

    void failingPrinterIsTold() {
        AppFixture app;
        // The folder does not exist, so the PDF cannot be created; the message has to name the
        // full path.
        const QString pdf = dir.filePath(u"no-such-folder/x.pdf"_s);
        app.dialogs.expectPrinter(true, [&](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
        app.dialogs.expectMessage();
        app.run("mnuPrint");
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"Cannot print: cannot write \"%1\""_s.arg(pdf)});
    }

    // With document 1 closed, the command still prints and leaves one document open. The printer
    // dialog must be the first dialog shown, with no other question before it.
    void noDocumentOpenAsksFirst() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        auto p = printToPdf(app, dir.filePath(u"new.pdf"_s));
        QVERIFY(p);
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.dialogs.shown().front().kind, ScriptedDialogs::Kind::Printer);
    }
};

QUILLET_TEST_MAIN(TestPrint)
#include "tst_print.moc"
