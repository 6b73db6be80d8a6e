/*
 * Puts the date, the time, the file name or the path in place of the active document's selection.
 * Each menu command goes through insert, handing it a function that makes the text from the
 * document's index; the date and time commands share insertNamed, which reads the clock and lets
 * FormatNamed do the wording.
 */
#include "editing/InsertCommands.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "platform/Clock.h"
#include "textbox/TextBox.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace Module1;

namespace {

// Every insert command: the snapshot first, then the text, in place of the selection.
template <class MakeText> void insert(MakeText makeText) {
    TakeUndoSnapshot();
    const short a = ActiveDocIndex();
    if (a < 1)
        return;
    // Made only once a document is known to be active, because the makers for file name and path
    // index their arrays with it.
    const QString text = makeText(a);
    Documents[a]->Text1->SetSelText(text);
}

void insertNamed(NamedFormat format) {
    insert([format](short) {
        const Platform::Clock& clock = MainForm->clock();
        return FormatNamed(clock.now(), format, clock.locale());
    });
}

// The locale's long time format without its time zone part.
QString longTimeFormat(const QLocale& locale) {
    // QTime holds no time zone, so the zone part of the format has nothing to show. The first
    // pattern cuts it at the end, with or without brackets, the second at the start: "HH:mm:ss
    // tttt" becomes "HH:mm:ss".
    QString f = locale.timeFormat(QLocale::LongFormat);
    f.remove(QRegularExpression(u"\\s*\\(?t+\\)?\\s*$"_s));
    f.remove(QRegularExpression(u"^\\s*t+\\s*"_s));
    return f.trimmed();
}

} // namespace

QString FormatNamed(const QDateTime& when, NamedFormat format, const QLocale& locale) {
    switch (format) {
    case NamedFormat::ShortDate:
        return locale.toString(when.date(), QLocale::ShortFormat);
    case NamedFormat::MediumDate:
        // The order is fixed but the month name is the locale's: 5 March 2024 gives "05-Mar-24" in
        // English.
        return locale.toString(when.date(), u"dd-MMM-yy"_s);
    case NamedFormat::LongDate:
        return locale.toString(when.date(), QLocale::LongFormat);
    case NamedFormat::ShortTime:
        return locale.toString(when.time(), u"HH:mm"_s);
    case NamedFormat::MediumTime:
        // With AP in the format, hh counts to 12: 15:07 becomes "03:07 PM" in English.
        return locale.toString(when.time(), u"hh:mm AP"_s);
    case NamedFormat::LongTime:
        return locale.toString(when.time(), longTimeFormat(locale));
    }
    return QString();
}

void mnuInsertDateShort_Click() {
    insertNamed(NamedFormat::ShortDate);
}
void mnuInsertDateMedium_Click() {
    insertNamed(NamedFormat::MediumDate);
}
void mnuInsertDateLong_Click() {
    insertNamed(NamedFormat::LongDate);
}
void mnuInsertTimeShort_Click() {
    insertNamed(NamedFormat::ShortTime);
}
void mnuInsertTimeMedium_Click() {
    insertNamed(NamedFormat::MediumTime);
}
void mnuInsertTimeLong_Click() {
    insertNamed(NamedFormat::LongTime);
}

void mnuInsertFileName_Click() {
    insert([](short a) { return DocFileTitle[a]; });
}

void mnuInsertPathAndFile_Click() {
    insert([](short a) { return DocFilePath[a].path(); });
}
