#include "support/AppFixture.h"

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Prints through the command into a PDF file and gives its text and page count.
struct Printed {
    QString text;
    int pages = 0;
};

std::optional<Printed> printToPdf(AppFixture& app, const QString& pdf, int copies = 1) {
    app.dialogs.expectPrinter(true, [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setCopyCount(copies);
    });
    app.run("mnuPrint");
    QProcess text, info;
    text.start(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    info.start(u"pdfinfo"_s, {pdf});
    if (!text.waitForFinished() || !info.waitForFinished() || text.exitCode() != 0)
        return std::nullopt;
    Printed p;
    // Ligatures of the printer's font come back as their letters.
    p.text =
        QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    const QString meta = QString::fromUtf8(info.readAllStandardOutput());
    for (const QString& line : meta.split(u'\n'))
        if (line.startsWith(u"Pages:"_s))
            p.pages = line.mid(6).trimmed().toInt();
    return p;
}

QString words(const QString& s) {
    return s.simplified().remove(u' ');
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() {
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

        app.text(1)->SetSelStart(12);
        app.text(1)->SetSelLength(6);
        auto part = printToPdf(app, dir.filePath(u"part.pdf"_s));
        QVERIFY(part);
        QCOMPARE(part->text.trimmed(), u"second"_s);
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
        QCOMPARE(tall->pages, 3);
        for (int i = 1; i <= 200; ++i) // every line once, none lost at a page break
            QCOMPARE(tall->text.count(QRegularExpression(u"\\bline %1\\b"_s.arg(i))), 1);

        QString wide;
        for (int i = 0; i < 1200; ++i)
            wide += QString::number(i % 10);
        app.text(1)->SetText(wide);
        auto broad = printToPdf(app, dir.filePath(u"wide.pdf"_s));
        QVERIFY(broad);
        QCOMPARE(words(broad->text), wide); // every character is on the page
        QVERIFY(broad->text.trimmed().count(u'\n') >= 3);
    }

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

    void noDocumentOpenAsksFirst() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        auto p = printToPdf(app, dir.filePath(u"new.pdf"_s));
        QVERIFY(p);
        QCOMPARE(app.openCount(), 1);
        QCOMPARE(app.dialogs.shown().front().kind, ScriptedDialogs::Kind::Printer);
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
