/*
 * Drives the Font dialog through the mnuFont command and checks what the dialog shows and what
 * reaches the document's text once it has closed. A test hands withFontDialog a lambda that is
 * registered before the command runs, works the controls while the dialog is up and ends by
 * closing it. Checks on the document stand after that call, when Command1 has applied the choices
 * or Command2 has dropped them. A colour choice nests a second expectation inside the lambda,
 * queued just before the swatch is operated. Two tests also replace the application's palette,
 * which the whole process shares, and set the original again.
 */
#include "dialogs/Form2.h"
#include "support/AppFixture.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Opens the Font dialog on the active document and runs `interact` while it is shown.
void withFontDialog(AppFixture& app, std::function<void(Form2&)> interact) {
    // The handler has to be in place before the command starts, because the dialog is modal and is
    // worked from inside app.run. Each `interact` in use here ends the dialog itself with
    // Command1, Command2 or close().
    app.dialogs.expectModal([&](QDialog& d) {
        // The cast gives null for a dialog of another class, so the check below stops before the
        // members are touched.
        auto* f = qobject_cast<Form2*>(&d);
        QVERIFY(f);
        interact(*f);
    });
    app.run("mnuFont");
}

QString selected(QListWidget* list) {
    // A list without a current row yields an empty string, which then fails the comparison instead
    // of dereferencing null.
    return list->currentItem() ? list->currentItem()->text() : QString();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for its namesake. Each test builds its own AppFixture, so open documents and queued dialog
// answers do not carry over.
class TestFont : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheDocumentsFont() {
        AppFixture app;
        QFont f(u"DejaVu Sans"_s);
        // 9.75 tells dropping from rounding: a rounded size would select " 10", a truncated one
        // selects " 9".
        f.setPointSizeF(9.75);
        f.setItalic(true);
        app.text(1)->setFont(f);
        withFontDialog(app, [&](Form2& d) {
            QCOMPARE(d.windowTitle(), u"Font"_s);
            QCOMPARE(selected(d.List1), u"DejaVu Sans"_s);
            QCOMPARE(selected(d.List2), u" 9"_s); // the fraction dropped, not rounded
            QCOMPARE(d.Text1->text(), u" 9"_s);
            QCOMPARE(d.Label4->font().pointSizeF(), 9.0);
            QVERIFY(d.Check2->isChecked() && !d.Check1->isChecked());
            QVERIFY(d.Label4->font().italic());
            // 68 entries from 5 to 72 are one for each whole size, 72 - 5 + 1 = 68, so row r holds
            // the size r + 5.
            QCOMPARE(d.List2->count(), 68);
            QCOMPARE(d.List2->item(0)->text(), u" 5"_s);
            QCOMPARE(d.List2->item(67)->text(), u" 72"_s);
            QStringList faces;
            for (int i = 0; i < d.List1->count(); ++i)
                faces << d.List1->item(i)->text();
            // A sorted copy without duplicates equals the list just when the families are in
            // ascending order and none appears twice.
            QStringList sorted = faces;
            sorted.sort();
            sorted.removeDuplicates();
            QCOMPARE(faces, sorted);
            // hasFocus() is true only in the active window. focusWidget() also answers when the
            // platform has not activated the dialog, so either one will do.
            QVERIFY(d.List1->hasFocus() || d.focusWidget() == d.List1);
            // With autoDefault left on, a QDialog would let Enter press a button, so both
            // properties must be off on both buttons.
            QVERIFY(!d.Command1->isDefault() && !d.Command1->autoDefault());
            QVERIFY(!d.Command2->isDefault() && !d.Command2->autoDefault());
            d.Command2->click();
        });
    }

    void typedSizesApplyOnlyWhenListed() {
        AppFixture app;
        withFontDialog(app, [&](Form2& d) {
            // Cleared first, or the typed digits would be added to the size already there. After
            // the first key the field holds "1", which is below the smallest entry, 5; the second
            // key makes "12", which is listed.
            d.Text1->clear();
            QTest::keyClicks(d.Text1, u"12"_s);
            QCOMPARE(selected(d.List2), u" 12"_s);
            QCOMPARE(d.Text1->text(), u" 12"_s); // the entry written back
            QCOMPARE(d.Label4->font().pointSizeF(), 12.0);
            d.Text1->setText(u"80"_s); // not listed: nothing changes
            QCOMPARE(selected(d.List2), u" 12"_s);
            QCOMPARE(d.Label4->font().pointSizeF(), 12.0);
            // The list holds whole sizes, so a fraction matches no entry and the preview stays at
            // 12.
            d.Text1->setText(u"12.5"_s);
            QCOMPARE(d.Label4->font().pointSizeF(), 12.0);
            // Now the list leads and the field follows. Row 15 is 5 + 15 = 20.
            d.List2->setCurrentRow(15); // " 20"
            QCOMPARE(d.Text1->text(), u" 20"_s);
            QCOMPARE(d.Label4->font().pointSizeF(), 20.0);
            // Bold is switched on and off again, so the font read after OK must be underlined but
            // not bold.
            d.Check1->click();
            QVERIFY(d.Label4->font().bold());
            d.Check1->click();
            QVERIFY(!d.Label4->font().bold());
            d.Check3->click();
            d.Command1->click();
        });
        const QFont f = app.text(1)->font();
        // The size the preview realised goes across: 20, or as near as the screen makes it.
        QCOMPARE(int(f.pointSizeF()), 20);
        // Together with the truncated comparison this accepts sizes from 20 up to, but not
        // including, 20.5.
        QVERIFY(f.pointSizeF() < 20.5);
        QVERIFY(!f.bold() && f.underline());
        QVERIFY(!Modified[1]); // no mark, no snapshot
        // UndoGuard turns true once a snapshot is taken, so false shows that applying a font took
        // none.
        QVERIFY(!UndoGuard);
    }

    // The chosen colour is the sample text's alone: the sample's frame keeps its own.
    void colourTakesTheTextNotTheFrame_data() {
        QTest::addColumn<QColor>("color");
        QTest::newRow("red") << QColor(220, 0, 0);
        QTest::newRow("green") << QColor(0, 160, 0);
        QTest::newRow("blue") << QColor(0, 0, 230);
    }
    // Takes a picture of the sample before and after the colour is picked. The middle pixel of
    // each side must be unchanged, while ink in the new colour must appear inside.
    void colourTakesTheTextNotTheFrame() {
        QFETCH(QColor, color);
        AppFixture app;
        withFontDialog(app, [&](Form2& d) {
            // Pixels inside the border near `c`: the text's ink, antialiased.
            const auto inked = [](const QImage& img, const QColor& c) {
                // A pixel counts when its three channel differences add up to less than 90. For
                // the red row, (200, 30, 30) is 20 + 30 + 30 = 80 away from (220, 0, 0) and
                // counts; white is 35 + 255 + 255 = 545 away and does not.
                int n = 0;
                // Two pixels are left out on every side, so the frame cannot be counted as ink.
                for (int y = 2; y < img.height() - 2; ++y)
                    for (int x = 2; x < img.width() - 2; ++x) {
                        const QColor p = img.pixelColor(x, y);
                        n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                                 std::abs(p.blue() - c.blue()) <
                             90;
                    }
                return n;
            };
            const QImage before = d.Label4->grab().toImage();
            // One pixel halfway along each side, in the order left, right, top, bottom. They lie
            // in the outermost row or column, where the frame is drawn.
            const QPoint edges[] = {{0, before.height() / 2},
                                    {before.width() - 1, before.height() / 2},
                                    {before.width() / 2, 0},
                                    {before.width() / 2, before.height() - 1}};
            // The answer is queued before the click, since the click is what opens the colour
            // dialog.
            app.dialogs.expectColor(color);
            QTest::mouseClick(d.Label3, Qt::LeftButton);
            const QImage after = d.Label4->grab().toImage();
            for (const QPoint& p : edges)
                QCOMPARE(QColor(after.pixel(p)), QColor(before.pixel(p)));
            QVERIFY2(inked(after, color) > 10, "the sample text takes the colour");
            // No such ink beforehand shows that the pixels counted above came from the choice and
            // were not there already.
            QCOMPARE(inked(before, color), 0);
            d.Command2->click();
        });
    }

    // Visits the dialog three times on one document: changes dropped by Command2, a colour applied
    // by Command1, and a change dropped by closing the window. The later visits start from what
    // the earlier ones left.
    void colourAndCancel() {
        AppFixture app;
        const QFont before = app.text(1)->font();
        const QColor beforeColor = app.text(1)->ForeColor();
        withFontDialog(app, [&](Form2& d) {
            // nullopt answers the colour dialog with a cancel.
            app.dialogs.expectColor(std::nullopt);
            QTest::mouseClick(d.Label3, Qt::LeftButton);
            QCOMPARE(d.previewColor(), beforeColor); // a cancelled colour changes nothing
            app.dialogs.expectColor(QColor(200, 10, 30));
            QTest::mouseClick(d.Label3, Qt::LeftButton);
            QCOMPARE(d.previewColor(), QColor(200, 10, 30));
            QCOMPARE(d.Label3->palette().color(QPalette::Window), QColor(200, 10, 30));
            d.Check1->click();
            d.List2->setCurrentRow(30);
            // A plain QDialog closes on Escape, and Return presses a default button. The dialog
            // must still be visible after both keys.
            QTest::keyClick(&d, Qt::Key_Escape); // presses nothing
            QTest::keyClick(&d, Qt::Key_Return);
            QVERIFY(d.isVisible());
            d.Command2->click();
        });
        QCOMPARE(app.text(1)->font(), before);
        QCOMPARE(app.text(1)->ForeColor(), beforeColor);

        withFontDialog(app, [&](Form2& d) {
            app.dialogs.expectColor(QColor(0, 128, 0));
            QTest::mouseClick(d.Label3, Qt::LeftButton);
            d.Command1->click();
        });
        QCOMPARE(app.text(1)->ForeColor(), QColor(0, 128, 0));

        withFontDialog(app, [&](Form2& d) {
            d.Check4->click();
            d.close(); // the close box is Cancel
        });
        QVERIFY(!app.text(1)->font().strikeOut());
    }

    // A keyboard user reaches the swatch after Strikethru and opens the colour dialog with
    // Space; Enter and Esc there still press neither button.
    void swatchByKeyboard() {
        AppFixture app;
        withFontDialog(app, [&](Form2& d) {
            // Keyboard focus belongs to the active window, so the dialog is made active before Tab
            // is expected to move the focus.
            QApplication::setActiveWindow(&d);
            d.Check4->setFocus();
            QTest::keyClick(d.Check4, Qt::Key_Tab);
            QCOMPARE(d.focusWidget(), d.Label3);
            // The accessible name is what a screen reader announces for the swatch.
            QCOMPARE(d.Label3->accessibleName(), u"Color"_s);
            app.dialogs.expectColor(QColor(10, 20, 200));
            QTest::keyClick(d.Label3, Qt::Key_Space);
            QVERIFY(app.dialogs.done());
            QCOMPARE(d.previewColor(), QColor(10, 20, 200));
            QCOMPARE(d.Label3->palette().color(QPalette::Window), QColor(10, 20, 200));
            QTest::keyClick(d.Label3, Qt::Key_Return);
            QTest::keyClick(d.Label3, Qt::Key_Escape);
            QVERIFY(d.isVisible());
            // The second Tab completes the order under test: Check4, Label3, Command1.
            QTest::keyClick(d.Label3, Qt::Key_Tab);
            QCOMPARE(d.focusWidget(), d.Command1);
            d.Command1->click();
        });
        QCOMPARE(app.text(1)->ForeColor(), QColor(10, 20, 200));
    }

    // OK without a colour chosen leaves the text following the system's palette; a colour
    // chosen in the colour dialog holds through a change of the palette.
    void colourFollowsThePaletteUntilChosen() {
        AppFixture app;
        const QPalette original = QApplication::palette();
        withFontDialog(app, [&](Form2& d) {
            QCOMPARE(d.previewColor(), original.color(QPalette::Text));
            // Another attribute is changed, so OK has something to apply while the colour stays
            // unchosen. If OK stored the colour it merely displayed, the new palette below could
            // not show through.
            d.Check1->click();
            d.Command1->click();
        });
        QPalette dark = original;
        dark.setColor(QPalette::Text, QColor(240, 240, 200));
        dark.setColor(QPalette::Base, QColor(20, 20, 30));
        QApplication::setPalette(dark); // reaches the widgets through the event loop
        // The comparison is retried while events are processed, because the widget learns of the
        // new palette only then.
        QTRY_COMPARE(app.text(1)->ForeColor(), QColor(240, 240, 200));
        QVERIFY(!app.text(1)->ForeColorChosen());

        withFontDialog(app, [&](Form2& d) {
            app.dialogs.expectColor(QColor(255, 128, 0));
            QTest::mouseClick(d.Label3, Qt::LeftButton);
            d.Command1->click();
        });
        QApplication::setPalette(original);
        // Waiting for the old base colour proves that the second palette change has arrived.
        // Without it, the check on the chosen colour could pass before the change had any chance
        // to overwrite it.
        QTRY_COMPARE(app.text(1)->palette().color(QPalette::Base), original.color(QPalette::Base));
        QCOMPARE(app.text(1)->ForeColor(), QColor(255, 128, 0));
        // Unlike the first OK, this one finds a colour already chosen, and must not turn it back
        // into the palette's.
        withFontDialog(app, [&](Form2& d) { d.Command1->click(); }); // OK keeps the choice
        QCOMPARE(app.text(1)->ForeColor(), QColor(255, 128, 0));
    }

    // The preview shows the text as the text area does: on the palette's base, in the palette's
    // text colour unless one was chosen, also in a dark theme.
    void previewTakesThePalettesColours_data() {
        QTest::addColumn<QColor>("chosen"); // invalid: none chosen
        QTest::newRow("the palette's text colour") << QColor();
        QTest::newRow("a chosen colour") << QColor(255, 160, 0);
    }
    void previewTakesThePalettesColours() {
        QFETCH(QColor, chosen);
        const QPalette original = QApplication::palette();
        // Restores the palette even when a failed check leaves the test early. Declared before
        // `app`, it runs after the fixture has been destroyed.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        QPalette dark = original;
        dark.setColor(QPalette::Base, QColor(20, 20, 30));
        dark.setColor(QPalette::Text, QColor(240, 240, 200));
        dark.setColor(QPalette::Window, QColor(50, 50, 50));
        dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
        // Set before the fixture is built, so the windows are created under the dark palette and
        // no change has to be waited for.
        QApplication::setPalette(dark);
        AppFixture app;
        if (chosen.isValid())
            app.text(1)->SetForeColor(chosen);
        const QColor ink = chosen.isValid() ? chosen : dark.color(QPalette::Text);
        withFontDialog(app, [&](Form2& d) {
            QCOMPARE(d.previewColor(), ink);
            const QImage img = d.Label4->grab().toImage();
            // Sorts the inner pixels into the exact base colour, near the ink, and near pure white
            // or black. Antialiased blends may fall into none of these and are then not counted.
            int base = 0, inked = 0, other = 0;
            for (int y = 2; y < img.height() - 2; ++y)
                for (int x = 2; x < img.width() - 2; ++x) {
                    const QColor p = img.pixelColor(x, y);
                    // The limit of 60 keeps the groups apart. White is 15 + 15 + 55 = 85 away from
                    // the palette's ink (240, 240, 200), and black is 20 + 20 + 30 = 70 away from
                    // the base (20, 20, 30), so neither pair is confused.
                    const auto near = [&](const QColor& c) {
                        return std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) +
                                   std::abs(p.blue() - c.blue()) < 60;
                    };
                    if (p == dark.color(QPalette::Base))
                        ++base;
                    else if (near(ink))
                        ++inked;
                    else if (near(Qt::white) || near(Qt::black))
                        ++other;
                }
            // The base must fill over half of the whole picture, although the border pixels are in
            // the total and not in the count.
            QVERIFY2(base > img.width() * img.height() / 2, "the background is the palette's base");
            QVERIFY2(inked > 10, "the sample text is in the text colour");
            QCOMPARE(other, 0); // nothing of a light theme's white paper or black ink
            d.Command2->click();
        });
    }

    // Closing the start-up document leaves slot 1 free. The command then creates a document there,
    // the dialog carries its index, and OK leaves that one document open.
    void noDocumentOpenCreatesOne() {
        AppFixture app;
        QVERIFY(AppFixture::closeWindow(app.doc(1)));
        withFontDialog(app, [&](Form2& d) {
            QCOMPARE(d.DocIndex, short(1));
            d.Command1->click();
        });
        QCOMPARE(app.openCount(), 1);
    }
};

// The class is declared in a source file, not a header, so its meta-object code has to be included
// below. Without it Q_OBJECT's members would have no definition.
QUILLET_TEST_MAIN(TestFont)
#include "tst_font.moc"
