// Reload, Reopen with Encoding and Line Ends, as the user gives them through the menu and the
// status bar.
#include "files/FileCommands.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace Module1;
using TextFile::Encoding;


namespace {

// Looks the label up by object name and gives an empty string when it is missing or hidden, so a
// hidden field compares as empty text. Callers poll it with QTRY_COMPARE instead of reading it
// once, because the status bar may catch up only after the command has returned.
QString statusField(AppFixture& app, const char* name) {
    const auto* label = app.main.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() ? label->text() : QString();
}

} // namespace

// All tests share one temporary directory, but each builds its own AppFixture, so no open document
// carries over from one test or data row to the next. Rows of the same test reuse a file name and
// write the file afresh before opening it. Document 1 is the one under test throughout, which is
// why the index 1 appears in every access.
class TestReload : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    // Opens `file` through File > Open into document 1.
    static void open(AppFixture& app, const QString& file) {
        // The answer has to be queued before the command runs, since the command itself asks for
        // the file.
        app.dialogs.expectFile(file);
        app.run("mnuOpen");
        // A failing QCOMPARE returns only from this helper. The calling test goes on, so its later
        // checks may fail as a consequence of this one.
        QCOMPARE(DocFilePath[1].path(), file);
    }

private slots:
    // Each listed encoding, chosen from the menu: the file's bytes read as the characters the
    // standards give them, and Save writes exactly those bytes back.
    void reopenWithEachEncoding_data() {
        // The encoding travels as an int, and the test casts it back with Encoding(encoding) where
        // it needs the enum.
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("firstLine");
        // The tag does double duty: it names the row and, appended to "mnuReopen", names the menu
        // action, so "Utf8" runs mnuReopenUtf8. The bytes of every row must hold the first line, a
        // CRLF, an x and a final CRLF, because the test relies on that shape both for the expected
        // text and for the bytes expected after an edit.
        const auto row = [](const char* item, Encoding e, const char* hex, const QString& line) {
            QTest::newRow(item) << int(e) << QByteArray::fromHex(hex) << line;
        };
        row("Utf8", Encoding::Utf8, "636166c3a920e29c930d0a780d0a", u"caf\u00e9 \u2713"_s);
        // The euro sign tells this encoding from ISO 8859-1, where byte 0x80 is a control
        // character.
        row("Windows1252", Encoding::Windows1252, "636166e920800d0a780d0a", u"caf\u00e9 \u20ac"_s);
        row("Iso8859_1", Encoding::Iso8859_1, "636166e920f10d0a780d0a", u"caf\u00e9 \u00f1"_s);
        row("Iso8859_2", Encoding::Iso8859_2, "a3f364bc0d0a780d0a", u"\u0141\u00f3d\u017a"_s);
        row("Iso8859_3", Encoding::Iso8859_3, "a1616c2047b1617267b175720d0a780d0a",
            u"\u0126al G\u0127arg\u0127ur"_s);
        row("Iso8859_4", Encoding::Iso8859_4, "ab6972747320d3ba6e69f1b90d0a780d0a",
            u"\u0122irts \u0136\u0113ni\u0146\u0161"_s);
        row("Iso8859_5", Encoding::Iso8859_5, "bfe0d8d2d5e20d0a780d0a",
            u"\u041f\u0440\u0438\u0432\u0435\u0442"_s);
        row("Iso8859_6", Encoding::Iso8859_6, "e5d1cdc8c70d0a780d0a",
            u"\u0645\u0631\u062d\u0628\u0627"_s);
        row("Iso8859_7", Encoding::Iso8859_7, "cae1ebe7ecddf1e10d0a780d0a",
            u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"_s);
        row("Iso8859_8", Encoding::Iso8859_8, "f9ece5ed0d0a780d0a", u"\u05e9\u05dc\u05d5\u05dd"_s);
        row("Iso8859_9", Encoding::Iso8859_9, "47fc6e617964fd6e20fe0d0a780d0a",
            u"G\u00fcnayd\u0131n \u015f"_s);
        row("Iso8859_10", Encoding::Iso8859_10, "def372f0757220bf0d0a780d0a",
            u"\u00de\u00f3r\u00f0ur \u014b"_s);
        row("Iso8859_11", Encoding::Iso8859_11, "cac7d1cab4d50d0a780d0a",
            u"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"_s);
        row("Iso8859_13", Encoding::Iso8859_13, "c0fe756f6c617320f80d0a780d0a",
            u"\u0104\u017euolas \u0173"_s);
        row("Iso8859_14", Encoding::Iso8859_14, "d0fe20b80d0a780d0a", u"\u0174\u0177 \u1e81"_s);
        row("Iso8859_15", Encoding::Iso8859_15, "a420bd20a60d0a780d0a", u"\u20ac \u0153 \u0160"_s);
        row("Iso8859_16", Encoding::Iso8859_16, "aa20fe20a40d0a780d0a", u"\u0218 \u021b \u20ac"_s);
        row("Windows1250", Encoding::Windows1250, "a3f3649f20f80d0a780d0a",
            u"\u0141\u00f3d\u017a \u0159"_s);
        row("Windows1251", Encoding::Windows1251, "cff0e8e2e5f20d0a780d0a",
            u"\u041f\u0440\u0438\u0432\u0435\u0442"_s);
        row("Windows1253", Encoding::Windows1253, "cae1ebe7ecddf1e10d0a780d0a",
            u"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"_s);
        row("Windows1254", Encoding::Windows1254, "47fc6e617964fd6e0d0a780d0a",
            u"G\u00fcnayd\u0131n"_s);
        row("Windows1255", Encoding::Windows1255, "f9ece5ed0d0a780d0a",
            u"\u05e9\u05dc\u05d5\u05dd"_s);
        row("Windows1256", Encoding::Windows1256, "e3d1cdc8c70d0a780d0a",
            u"\u0645\u0631\u062d\u0628\u0627"_s);
        row("Windows1257", Encoding::Windows1257, "c0fe756f6c61730d0a780d0a",
            u"\u0104\u017euolas"_s);
        // The letter and its combining tone mark read as the one character they make.
        row("Windows1258", Encoding::Windows1258, "5669eaf2740d0a780d0a", u"Vi\u1ec7t"_s);
        row("Koi8R", Encoding::Koi8R, "f0d2c9d7c5d40d0a780d0a",
            u"\u041f\u0440\u0438\u0432\u0435\u0442"_s);
        row("Koi8U", Encoding::Koi8U, "bdc1cecfcb20a620a70d0a780d0a",
            u"\u0490\u0430\u043d\u043e\u043a \u0456 \u0457"_s);
        // The Windows table, as Japanese files are written: backslash and tilde stay ASCII.
        row("ShiftJis", Encoding::ShiftJis, "93fa967b8cea8365834c835883675c7e0d0a780d0a",
            u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\\~"_s);
        // The same two bytes 5c 7e that the row above reads as backslash and tilde are read here
        // as yen sign and overline, so the two Shift_JIS variants cannot be swapped unnoticed.
        row("ShiftJisX0201", Encoding::ShiftJisX0201, "93fa967b5c7e0d0a780d0a",
            u"\u65e5\u672c\u00a5\u203e"_s);
        row("EucJp", Encoding::EucJp, "c6fccbdcb8eca5c6a5ada5b9a5c80d0a780d0a",
            u"\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8"_s);
        // The last character lies outside the Basic Multilingual Plane: four bytes in the file,
        // and a surrogate pair in the QString.
        row("Gb18030", Encoding::Gb18030, "d6d0cec4cec4b1be209439fc360d0a780d0a",
            u"\u4e2d\u6587\u6587\u672c \U0001f600"_s);
        row("Big5", Encoding::Big5, "a4a4a4e50d0a780d0a", u"\u4e2d\u6587"_s);
        row("EucKr", Encoding::EucKr, "c7d1b1b9beee0d0a780d0a", u"\ud55c\uad6d\uc5b4"_s);
        // The byte order mark is part of the file's bytes but not of the expected text, so it must
        // be dropped on reading and written again on saving.
        row("Utf16LeWithMark", Encoding::Utf16LeWithMark,
            "fffe6800e9006c006c006f0020003dd800de0d000a0078000d000a00", u"h\u00e9llo \U0001f600"_s);
        row("Utf16BeWithMark", Encoding::Utf16BeWithMark,
            "feff006800e9006c006c006f0020d83dde00000d000a0078000d000a", u"h\u00e9llo \U0001f600"_s);
    }
    void reopenWithEachEncoding() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, firstLine);
        AppFixture app;
        const QString file = path("sample.txt");
        QVERIFY(TestFiles::write(file, bytes));
        open(app, file);
        // Kept in a named variable because constData() points into it and is used again for the
        // status bar check.
        const QByteArray item = "mnuReopen" + QByteArray(QTest::currentDataTag());
        app.run(item.constData());
        QCOMPARE(app.text(1)->Text(), firstLine + u"\r\nx\r\n"_s);
        QCOMPARE(int(app.doc(1)->Encoding), encoding);
        // Compared with the action's own text, so the status bar and the menu must name the
        // encoding alike.
        QTRY_COMPARE(statusField(app, "statusEncoding"), app.action(item.constData())->text());
        QVERIFY(!Modified[1]);
        app.run("mnuSave");
        // Compared as hex so that a failure prints readable bytes.
        QCOMPARE(TestFiles::read(file).toHex(), bytes.toHex());
        QCOMPARE(app.doc(1)->LineEnds, TextFile::LineEnds::CrLf); // told from what was written
        // An edit is written in the same encoding: the first line once more.
        app.text(1)->SetSelStart(app.text(1)->length());
        // The caret stands after the final break, so this adds a last line without a break of its
        // own. Save is expected to supply that break.
        app.text(1)->SetSelText(firstLine);
        app.run("mnuSave");
        // Cuts the first line out of the bytes at its carriage return, which takes two bytes in
        // UTF-16, in the order of the encoding. The search goes byte by byte, so a new row's first
        // line must not contain that pattern earlier.
        const QByteArray firstLineBytes = bytes.left(bytes.indexOf(
            QByteArray::fromHex(TextFile::IsUtf16(Encoding(encoding))
                                    ? (TextFile::IsBigEndian(Encoding(encoding)) ? "000d" : "0d00")
                                    : "0d")));
        // Length of the byte order mark, which must not be repeated in front of the added line.
        const qsizetype mark = TextFile::IsUtf16(Encoding(encoding)) ? 2 : 0;
        // Expected are the old bytes, the first line without its mark, and a final CRLF copied
        // from the end of the old bytes: four bytes in UTF-16, two otherwise. The Utf8 row has 14
        // bytes and a first line of 9, so the saved file must have 14 + 9 + 2 = 25.
        QCOMPARE(
            TestFiles::read(file).toHex(),
            (bytes + firstLineBytes.mid(mark) + bytes.mid(bytes.size() - (mark ? 4 : 2))).toHex());
    }

    // A failed reopen must leave both the text and the encoding as they were. In Shift_JIS 0xe9
    // begins a two-byte character and the carriage return after it cannot complete one, so
    // decoding fails at offset 3, counted from zero.
    void reopenRefusalChangesNothing() {
        AppFixture app;
        const QString file = path("latin.txt");
        QVERIFY(TestFiles::write(file, "caf\xe9\r\n"));
        open(app, file);
        app.dialogs.expectMessage();
        app.run("mnuReopenShiftJis");
        QCOMPARE(app.dialogs.messages().back(),
                 u"Cannot open \"%1\": It is not valid Shift_JIS: the byte at offset 3 (0xe9) "
                 u"is no character of it"_s.arg(file));
        QCOMPARE(app.text(1)->Text(), u"caf\u00e9\r\n"_s);
        QCOMPARE(app.doc(1)->Encoding, Encoding::Windows1252);
    }

    // A character that the chosen encoding lacks is saved as UTF-8 and the user is told.
    void characterTheEncodingLacksSavesAsUtf8() {
        AppFixture app;
        const QString file = path("koi.txt");
        QVERIFY(TestFiles::write(file, QByteArray::fromHex("f0d20d0a")));
        open(app, file);
        app.run("mnuReopenKoi8R");
        app.text(1)->SetSelStart(0);
        app.text(1)->SetSelText(u"\u20ac"_s);
        app.dialogs.expectMessage();
        app.run("mnuSave");
        QCOMPARE(app.dialogs.messages().back(),
                 u"\"%1\" was saved as UTF-8, because the text holds characters that KOI8-R "
                 u"cannot store."_s.arg(file));
        // The whole file changes to UTF-8, the two Cyrillic letters included, and no byte order
        // mark is written.
        QCOMPARE(TestFiles::read(file), u"\u20ac\u041f\u0440\r\n"_s.toUtf8());
        // The document takes over the new encoding too, so that it matches what is now on disk.
        QCOMPARE(app.doc(1)->Encoding, Encoding::Utf8);
    }

    // Save asks before writing a character that would read back as another, naming it; Yes
    // saves as UTF-8, No in the encoding anyway (and the file then reads again), Cancel nothing.
    void saveAsksBeforeTextThatWouldNotReadBack_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(Platform::MessageAnswer::Yes);
        QTest::newRow("No") << int(Platform::MessageAnswer::No);
        QTest::newRow("Cancel") << int(Platform::MessageAnswer::Cancel);
    }
    void saveAsksBeforeTextThatWouldNotReadBack() {
        QFETCH(int, answer);
        AppFixture app;
        const QString file = path("viet.txt");
        QVERIFY(TestFiles::write(file, "ok\r\n"));
        open(app, file);
        app.run("mnuReopenWindows1258");
        app.text(1)->SetSelStart(app.text(1)->length());
        // Windows-1258 can store each of the two characters, so this is not the case of a missing
        // character. It is the pair that reads back as the single character U+1FED.
        app.text(1)->SetSelText(u"two \u00a8\u0300\r\n"_s);
        QVERIFY(Modified[1]);
        app.dialogs.expectMessage(Platform::MessageAnswer(answer));
        app.run("mnuSave");
        QCOMPARE(app.dialogs.shown().back().buttons, Platform::MessageButtons::YesNoCancel);
        QCOMPARE(app.dialogs.messages(),
                 QStringList{u"\"%1\" would not read back as it is in Windows-1258: "
                             u"\"\u00a8\u0300\" (U+00A8 U+0300) on line 2 would read back as "
                             u"\"\u1fed\" (U+1FED).\n\n"
                             u"Save it as UTF-8 instead? No saves it in Windows-1258 anyway."_s.arg(
                                 file)});
        switch (Platform::MessageAnswer(answer)) {
        case Platform::MessageAnswer::Yes:
            QCOMPARE(TestFiles::read(file), u"ok\r\ntwo \u00a8\u0300\r\n"_s.toUtf8());
            QCOMPARE(app.doc(1)->Encoding, Encoding::Utf8);
            QVERIFY(!Modified[1]);
            break;
        case Platform::MessageAnswer::No:
            QCOMPARE(TestFiles::read(file), QByteArray("ok\r\ntwo \xa8\xcc\r\n"));
            QCOMPARE(app.doc(1)->Encoding, Encoding::Windows1258);
            QVERIFY(!Modified[1]);
            // Nothing is unsaved after the save, so Reload needs no answer queued. It shows the
            // change the message warned of: the two characters come back as one.
            app.run("mnuReload");
            QCOMPARE(app.text(1)->Text(), u"ok\r\ntwo \u1fed\r\n"_s);
            QCOMPARE(app.doc(1)->Encoding, Encoding::Windows1258);
            break;
        // Cancel: the file keeps its old bytes, the document stays modified, and the pair is left
        // selected.
        default:
            QCOMPARE(TestFiles::read(file), QByteArray("ok\r\n"));
            QVERIFY(Modified[1]);
            QCOMPARE(app.text(1)->SelText(), u"\u00a8\u0300"_s); // to be seen and mended
            break;
        }
    }

    void untitledHasNothingToReadAgain_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        QTest::newRow("Reload")
            << u"mnuReload"_s
            << u"\"Document 1\" has no file to reload: it has not been saved yet."_s;
        QTest::newRow("Reopen")
            << u"mnuReopenBig5"_s
            << u"\"Document 1\" has no file to reopen: it has not been saved yet."_s;
    }
    void untitledHasNothingToReadAgain() {
        QFETCH(QString, item);
        QFETCH(QString, message);
        AppFixture app;
        // Typing leaves the document with unsaved text, and the refusal must not cost the user
        // that text.
        QTest::keyClicks(app.text(1), u"draft"_s);
        app.dialogs.expectMessage();
        app.run(item.toLatin1().constData());
        QCOMPARE(app.dialogs.messages(), QStringList{message});
        QCOMPARE(app.text(1)->Text(), u"draft"_s);
    }

    // With unsaved changes, Reload and Reopen ask their own question, No the default, never
    // the save prompt; Yes reads the file, and Undo brings the typing back.
    void unsavedChangesAskFirst_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("Reload") << u"mnuReload"_s;
        QTest::newRow("Reopen") << u"mnuReopenUtf8"_s;
    }
    void unsavedChangesAskFirst() {
        QFETCH(QString, item);
        AppFixture app;
        const QString file = path("ask.txt");
        QVERIFY(TestFiles::write(file, "one\r\n"));
        open(app, file);
        QTest::keyClicks(app.text(1), u"typed "_s);
        // The file changes behind the application's back, so "two" can reach the window only by
        // being read from disk.
        QVERIFY(TestFiles::write(file, "two\r\n"));
        app.dialogs.expectQuestion(Platform::MessageAnswer::No);
        app.run(item.toLatin1().constData());
        const auto& asked = app.dialogs.shown().back();
        QCOMPARE(asked.text, u"Reload \"ask.txt\" and drop your unsaved changes? Undo brings "
                             u"them back."_s);
        QCOMPARE(asked.defaultAnswer, Platform::MessageAnswer::No);
        // After No the typed text and the modified state both survive.
        QCOMPARE(app.text(1)->Text(), u"typed one\r\n"_s);
        QVERIFY(Modified[1]);

        app.dialogs.expectQuestion(Platform::MessageAnswer::Yes);
        app.run(item.toLatin1().constData());
        QCOMPARE(app.text(1)->Text(), u"two\r\n"_s);
        QVERIFY(!Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"ask.txt"_s);
        // Goes in front of "two", so the caret is expected at the start after the reload.
        app.text(1)->SetSelText(u"2 "_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("2 two\r\n"));
        // A single Undo is expected to go back past the inserted "2 " and the reload together, to
        // the text as it was typed.
        app.run("mnuUndo");
        QCOMPARE(app.text(1)->Text(), u"typed one\r\n"_s);
        // The file is the one this document wrote last: saving the older text asks nothing.
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("typed one\r\n"));
    }

    // Save writes every break as chosen, and the final-line rule follows the choice; the text
    // in the window stays as it is.
    void lineEndsChosenForSave_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("field");
        // One break of each kind and none at the end, so every row shows both how breaks are
        // converted and which final break is added.
        const QString mixed = u"a\r\nb\rc\nd"_s;
        // Here the inner breaks stay mixed, and only the missing final one is added, as CRLF.
        QTest::newRow("as read") << u"mnuLineEndsAsRead"_s << mixed
                                 << QByteArray("a\r\nb\rc\nd\r\n") << u"CRLF"_s;
        QTest::newRow("CRLF") << u"mnuLineEndsCrLf"_s << mixed << QByteArray("a\r\nb\r\nc\r\nd\r\n")
                              << u"CRLF"_s;
        QTest::newRow("LF") << u"mnuLineEndsLf"_s << mixed << QByteArray("a\nb\nc\nd\n") << u"LF"_s;
        QTest::newRow("CR") << u"mnuLineEndsCr"_s << mixed << QByteArray("a\rb\rc\rd\r") << u"CR"_s;
        // The final CRLF becomes one CR. The result is "x\r" and not "x\r\r", so converting must
        // not make the final-line rule add another break.
        QTest::newRow("CR, already ending with a break")
            << u"mnuLineEndsCr"_s << u"x\r\n"_s << QByteArray("x\r") << u"CR"_s;
        // A lone CR counts as a final break as well, so it is converted and nothing is added.
        QTest::newRow("LF, ending with a lone CR")
            << u"mnuLineEndsLf"_s << u"x\r"_s << QByteArray("x\n") << u"LF"_s;
    }
    void lineEndsChosenForSave() {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(QByteArray, saved);
        QFETCH(QString, field);
        AppFixture app;
        const QString file = path("ends.txt");
        QVERIFY(TestFiles::write(file, "old\r\n"));
        open(app, file);
        app.text(1)->SetText(text);
        app.run(item.toLatin1().constData());
        QTRY_COMPARE(statusField(app, "statusLineEnds"), field);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), saved);
        // The conversion applies to the written bytes only; the window keeps its mixed breaks.
        QCOMPARE(app.text(1)->Text(), text);
    }

    // The choice alters what Save would write though not the text, so it has to count as an
    // unsaved change: the title gains its asterisk and loses it again on saving.
    void lineEndsChoiceMarksTheDocument() {
        AppFixture app;
        const QString file = path("mark.txt");
        QVERIFY(TestFiles::write(file, "a\r\n"));
        open(app, file);
        app.run("mnuLineEndsLf");
        QVERIFY(Modified[1]);
        QCOMPARE(app.doc(1)->windowTitle(), u"*mark.txt"_s);
        app.run("mnuSave");
        QCOMPARE(TestFiles::read(file), QByteArray("a\n"));
        QCOMPARE(app.doc(1)->windowTitle(), u"mark.txt"_s);
    }

    // A click on the encoding or the line-end field opens the menu's own choices.
    void statusFieldsOpenTheChoices_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("menu");
        QTest::newRow("encoding") << u"statusEncoding"_s << u"mnuReopenWithEncoding"_s;
        QTest::newRow("line ends") << u"statusLineEnds"_s << u"mnuLineEnds"_s;
    }
    void statusFieldsOpenTheChoices() {
        QFETCH(QString, field);
        QFETCH(QString, menu);
        AppFixture app;
        auto* label = app.main.statusBar()->findChild<QLabel*>(field);
        QVERIFY(label);
        // The click needs a visible label, and the field may appear only some time after the
        // start.
        QTRY_VERIFY(label->isVisible());
        auto* choices = app.main.findChild<QMenu*>(menu);
        // The menu must be closed beforehand, or the check after the click would prove nothing.
        QVERIFY(choices && !choices->isVisible());
        QTest::mouseClick(label, Qt::LeftButton);
        QTRY_VERIFY(choices->isVisible());
        // Closed so that the popup is not still open when the fixture goes away.
        choices->close();
    }
};

// Q_OBJECT is used inside this .cpp file, so the moc include that follows has to stay for the
// class to link.
QUILLET_TEST_MAIN(TestReload)
#include "tst_reload.moc"
