/*
 * Shows each choice of face, size, style and colour at once in the sample label, whose own font
 * and palette hold the pending choice until OK copies them to the document. The constructor
 * builds, lays out and connects the widgets before it calls Form_Load, so the rows and boxes
 * selected while loading run the same handlers as a user's clicks. The size box and the size list
 * drive each other through their change signals. DocIndex, taken at load, names the document for
 * the dialog's whole life, and m_colorChosen tells a picked colour from one that was only loaded.
 */
#include "dialogs/Form2.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "platform/Dialogs.h"
#include "platform/ScreenFonts.h"
#include "platform/TextPrimitives.h"
#include "platform/Twips.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A control grows only where its text would otherwise be cut.
void place(QWidget* w, const QRect& r, bool growForText = true) {
    // The top left corner stays as given and each dimension grows on its own: a slot 49 wide and
    // 17 high with a hint of 60 by 15 becomes 60 by 17.
    w->setGeometry(r);
    if (!growForText)
        return;
    const QSize hint = w->sizeHint();
    w->resize(std::max(r.width(), hint.width()), std::max(r.height(), hint.height()));
}

// The preview: a label whose single-line border keeps the window text colour while its text
// takes the chosen one (a plain QFrame border would be drawn in the text's colour).
class SampleLabel : public QLabel {
public:
    SampleLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setContentsMargins(1, 1, 1, 1); // room for the border, as a box frame of width 1 takes
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // The border comes after the base class has painted, so that it lies on top.
        QLabel::paintEvent(e);
        QPainter p(this);
        qDrawPlainRect(&p, rect(), palette().color(QPalette::WindowText), 1);
    }
};

// The colour swatch: it takes the focus by Tab and shows that it has it, so that a keyboard
// user can reach the colour dialog (Space opens it).
class SwatchLabel : public QLabel {
public:
    explicit SwatchLabel(QWidget* parent) : QLabel(parent) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent* e) override {
        QLabel::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(QPalette::Window);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
};

QPushButton* plainButton(const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setAutoDefault(false); // Enter presses neither button
    b->setDefault(false);
    return b;
}

// Changes a copy of the palette, so the other roles stay. The Window role shows on Label3 because
// the constructor has it fill its background.
void setBackground(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
}

// Label4 draws its text with the Text role, so its border, drawn with WindowText, is left alone.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

} // namespace

// Members are initialised in the order Form2.h declares them, so each frame must stay declared
// before the boxes or the swatch that take it as their parent.
Form2::Form2(Platform::Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      Label1(new QLabel(u"Font Face:"_s, this)), List1(new QListWidget(this)),
      Label2(new QLabel(u"Font Size:"_s, this)), Text1(new QLineEdit(u"Text1"_s, this)),
      List2(new QListWidget(this)), Frame1(new QGroupBox(u"Appearance"_s, this)),
      Check1(new QCheckBox(u"Bold"_s, Frame1)), Check2(new QCheckBox(u"Italic"_s, Frame1)),
      Check3(new QCheckBox(u"Underline"_s, Frame1)), Check4(new QCheckBox(u"Strikethru"_s, Frame1)),
      Frame2(new QGroupBox(u"Color"_s, this)), Label3(new SwatchLabel(Frame2)),
      Label4(new SampleLabel(u"Sample Text"_s, this)), Command1(plainButton(u"&OK"_s, this)),
      Command2(plainButton(u"&Cancel"_s, this)), CommonDialog1(dialogs, this) {
    setWindowTitle(u"Font"_s);
    setObjectName(u"Form2"_s);
    setModal(true);
    // Faces are sorted in as they are added, so a row number says nothing about the order of
    // ScreenFonts(); Form_Load looks a face up by its text.
    List1->setSortingEnabled(true);
    Label3->setAutoFillBackground(true);
    setBackground(Label3, Qt::black);
    // A label has no clicked signal; eventFilter turns its mouse and key events into Label3_Click.
    Label3->installEventFilter(this);
    // The colours of the text area it previews: the palette's, in any theme, unless a colour
    // is chosen for the text.
    Label4->setAutoFillBackground(true);
    Label4->setBackgroundRole(QPalette::Base);
    Label4->setForegroundRole(QPalette::Text); // the border keeps the window text colour
    Label4->setAlignment(Qt::AlignCenter);
    Label4->setFont(QApplication::font()); // the dialog's default font
    Label1->setObjectName(u"Label1"_s);
    List1->setObjectName(u"List1"_s);
    Label2->setObjectName(u"Label2"_s);
    Text1->setObjectName(u"Text1"_s);
    List2->setObjectName(u"List2"_s);
    Frame1->setObjectName(u"Frame1"_s);
    Check1->setObjectName(u"Check1"_s);
    Check2->setObjectName(u"Check2"_s);
    Check3->setObjectName(u"Check3"_s);
    Check4->setObjectName(u"Check4"_s);
    Frame2->setObjectName(u"Frame2"_s);
    Label3->setObjectName(u"Label3"_s);
    Label4->setObjectName(u"Label4"_s);
    Command1->setObjectName(u"Command1"_s);
    Command2->setObjectName(u"Command2"_s);
    // A screen reader announces the face list, the size box and the size list by their labels.
    Label1->setBuddy(List1);
    Label2->setBuddy(Text1);
    List1->setAccessibleName(Label1->text());
    Text1->setAccessibleName(Label2->text());
    List2->setAccessibleName(Label2->text());
    Label3->setAccessibleName(Frame2->title());
    Label3->setAccessibleDescription(u"Space chooses the text colour"_s);
    layOut();

    connect(List1, &QListWidget::currentRowChanged, this, &Form2::List1_Click);
    connect(List2, &QListWidget::currentRowChanged, this, &Form2::List2_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form2::Text1_Change);
    // Check1_Click to Check4_Click: each box sets its style of the preview.
    for (const Style& s : styles())
        connect(s.box(this), &QCheckBox::toggled, this,
                [this, set = s.set](bool on) { setPreviewStyle(set, on); });
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    // Needs the connections above, as selecting a row or checking a box here also runs its
    // handler.
    Form_Load();
    List1->setFocus();
}

// Positions are in twips, 1/1440 inch: at 96 dots per inch the client area of 5745 by 3630 is 383
// by 242 pixels. Children of a frame are placed relative to that frame.
void Form2::layOut() {
    const Platform::Twips t(this);
    const QRect client = t.rect(0, 0, 5745, 3630);
    place(Label1, t.rect(120, 240, 1695, 255));
    place(List1, t.rect(120, 480, 1695, 2205), false);
    place(Label2, t.rect(2160, 240, 1335, 255));
    place(Text1, t.rect(2160, 480, 855, 285), false);
    place(List2, t.rect(2160, 840, 855, 1815), false);
    place(Frame1, t.rect(3360, 240, 1335, 1695), false);
    place(Check1, t.rect(120, 240, 735, 255));
    place(Check2, t.rect(120, 600, 735, 255));
    place(Check3, t.rect(120, 960, 975, 255));
    place(Check4, t.rect(120, 1320, 1095, 255));
    place(Frame2, t.rect(3600, 2040, 855, 855), false);
    place(Label3, t.rect(120, 360, 615, 255), false);
    place(Label4, t.rect(120, 2880, 2895, 615), false);
    place(Command1, t.rect(4920, 480, 735, 375));
    place(Command2, t.rect(4920, 960, 735, 375));
    // Frames and the window grow with what grew inside them.
    for (QGroupBox* frame : {Frame1, Frame2}) {
        // Starting from the frame's own rectangle means it can grow but not shrink; the 4 extra
        // pixels keep a child clear of the right and bottom edges. The frames come before the
        // window, whose size is worked out from theirs.
        QRect need = frame->rect();
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            need = need.united(child->geometry().adjusted(0, 0, 4, 4));
        frame->resize(need.size());
    }
    QRect need = client;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        need = need.united(child->geometry());
    setFixedSize(need.size());
    // Each call puts its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(List1, Text1);
    setTabOrder(Text1, List2);
    setTabOrder(List2, Check1);
    setTabOrder(Check1, Check2);
    setTabOrder(Check2, Check3);
    setTabOrder(Check3, Check4);
    setTabOrder(Check4, Label3);
    setTabOrder(Label3, Command1);
    setTabOrder(Command1, Command2);
}

// Until a colour is set on the label, this is the text colour its palette inherits.
QColor Form2::previewColor() const {
    return Label4->palette().color(QPalette::Text);
}

void Form2::setPreviewFont(const QFont& f) {
    Label4->setFont(f);
}

// Goes through a copy of the preview's font, so the face, the size and the other styles are kept.
void Form2::setPreviewStyle(void (QFont::*set)(bool), bool on) {
    QFont f = Label4->font();
    (f.*set)(on);
    setPreviewFont(f);
}

// One table, built on the first call, serves every dialog; that is why the box is found through a
// function taking the dialog and not stored as a pointer.
const std::array<Form2::Style, 4>& Form2::styles() {
    static const std::array<Style, 4> all = {{
        {&QFont::bold, &QFont::setBold, [](Form2* d) { return d->Check1; }},
        {&QFont::italic, &QFont::setItalic, [](Form2* d) { return d->Check2; }},
        {&QFont::underline, &QFont::setUnderline, [](Form2* d) { return d->Check3; }},
        {&QFont::strikeOut, &QFont::setStrikeOut, [](Form2* d) { return d->Check4; }},
    }};
    return all;
}

void Form2::setSwatchColor(const QColor& c) {
    setBackground(Label3, c);
}

void Form2::setPreviewColor(const QColor& c) {
    setTextColor(Label4, c);
}

void Form2::Form_Load() {
    using namespace Module1;
    // Kept so that OK writes to the document that was read here.
    DocIndex = ActiveDocIndex();
    for (const QString& face : Platform::ScreenFonts())
        List1->addItem(face);
    for (int n = 5; n <= 72; ++n)
        List2->addItem(u" "_s + QString::number(n));
    // Without a document the lists are filled but nothing is selected, and OK only closes the
    // dialog.
    if (DocIndex < 1)
        return;
    const TextControl::TextBox* text = Documents[DocIndex]->Text1;
    const QFont docFont = text->font();

    const QString face = QFontInfo(docFont).family(); // the face the font really is
    // A face that is not in the list leaves no row selected and the preview in its starting
    // family.
    for (int i = 0; i < List1->count(); ++i) {
        if (List1->item(i)->text() == face) {
            List1->setCurrentRow(i);
            QFont f = Label4->font();
            f.setFamily(List1->item(i)->text());
            setPreviewFont(f);
            break;
        }
    }

    const int n = int(std::trunc(docFont.pointSizeF())); // 9.75 gives 9
    // A size outside 5 to 72 matches no entry, nor does a font set in pixels, whose point size is
    // -1; the list then has no selection.
    for (int i = 0; i < List2->count(); ++i) {
        const QString entry = List2->item(i)->text();
        if (int(Platform::NumberFromText(entry)) == n) {
            List2->setCurrentRow(i);
            QFont f = Label4->font();
            f.setPointSizeF(Platform::NumberFromText(entry));
            setPreviewFont(f);
            Text1->setText(entry);
            break;
        }
    }

    for (const Style& s : styles()) { // bold, italic, underline, strikethru
        if ((docFont.*s.get)()) {
            setPreviewStyle(s.set, true);
            s.box(this)->setChecked(true); // raises its click handler too
        }
    }
    // The swatch shows the document's colour in either case, but the preview takes it only if it
    // was chosen, and otherwise goes on following the theme. m_colorChosen stays false, as nothing
    // has been picked yet.
    setSwatchColor(text->ForeColor());
    if (text->ForeColorChosen())
        setPreviewColor(text->ForeColor());
}

void Form2::List1_Click() {
    if (QListWidgetItem* item = List1->currentItem()) {
        QFont f = Label4->font();
        f.setFamily(item->text());
        setPreviewFont(f);
    }
}

void Form2::List2_Click() {
    // The current row can also change to none, which leaves the size as it was.
    QListWidgetItem* item = List2->currentItem();
    if (!item)
        return;
    Text1->setText(item->text()); // raises Text1_Change, which finds this same entry
    QFont f = Label4->font();
    f.setPointSizeF(Platform::NumberFromText(Text1->text()));
    setPreviewFont(f);
}

// Typing "12" selects row 7, whose handler rewrites the box as " 12"; the nested change finds row
// 7 already current, which emits no signal, and the exchange ends. Text that matches no entry
// leaves the list and the preview alone.
void Form2::Text1_Change() {
    const double v = Platform::NumberFromText(Text1->text());
    for (int i = 0; i < List2->count(); ++i) {
        if (Platform::NumberFromText(List2->item(i)->text()) == v) {
            List2->setCurrentRow(i);
            QFont f = Label4->font();
            f.setPointSizeF(v);
            setPreviewFont(f);
            return;
        }
    }
}

void Form2::Label3_Click() {
    const QColor current = previewColor();
    // Red is in the lowest byte, then green, then blue: red 255, green 128 and blue 0 give 255 +
    // 128 * 256 = 33023. The unpacking below must keep this order.
    CommonDialog1.Color = unsigned(current.red()) | (unsigned(current.green()) << 8) |
                          (unsigned(current.blue()) << 16);
    // A cancelled colour dialog changes nothing.
    if (!CommonDialog1.ShowColor())
        return;
    const unsigned c = CommonDialog1.Color;
    const QColor chosen(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    setSwatchColor(chosen);
    setPreviewColor(chosen);
    // Set even if the same colour was picked again, so that OK still writes it.
    m_colorChosen = true;
}

void Form2::Command1_Click() {
    using namespace Module1;
    // The index is tested first, so -1 never reaches the array; a slot is null once its document
    // has closed.
    if (DocIndex >= 1 && Documents[DocIndex]) {
        TextControl::TextBox* text = Documents[DocIndex]->Text1;
        const QFont p = Label4->font();
        // Starting from the document's font keeps the attributes this dialog does not offer.
        QFont f = text->font();
        f.setFamily(p.family());
        f.setPointSizeF(QFontInfo(p).pointSizeF()); // the size the preview realised
        f.setBold(p.bold());
        f.setItalic(p.italic());
        f.setUnderline(p.underline());
        f.setStrikeOut(p.strikeOut());
        text->setFont(f);
        // Writing the colour in other cases would fix the text to the current theme's colour.
        if (m_colorChosen || text->ForeColorChosen())
            text->SetForeColor(previewColor());
    }
    accept();
}

// There is nothing to undo, since the choices were held in the preview alone.
void Form2::Command2_Click() {
    reject();
}

bool Form2::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Label3 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Returning true afterwards keeps the event from the label itself.
        Label3_Click();
        return true;
    }
    if (watched == Label3 && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space &&
        !static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
        // Auto-repeat is left out above, so holding Space down does not ask for the colour dialog
        // again and again.
        Label3_Click();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void Form2::keyPressEvent(QKeyEvent* e) {
    // Neither button is the default or the cancel button.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // QDialog would close on Escape and press a default button on Enter, so these keys must
        // not reach it.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void mnuFont_Click() {
    if (!Module1::MainForm)
        return;
    // A new dialog for each call, so it loads the font of the document active now.
    Form2 dialog(Module1::MainForm->dialogs(), Module1::MainForm);
    Module1::MainForm->dialogs().showModal(dialog);
}
