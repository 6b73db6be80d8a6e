/*
 * Builds a Qt dialog on the stack for a question, runs it to its end and turns Qt's result into
 * the program's own answer types, so that callers see none of Qt's button codes. A dialog that was
 * left without a choice gives Cancel, No or an empty optional. Progress is the exception: its
 * dialog stays open as an object the caller owns and feeds through update().
 */
#include "platform/QtDialogs.h"

#include "platform/Progress.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace Platform {

// An Ok box answers Ok however it was closed. The other kind has three buttons: Yes is the default
// for Enter, and Escape or closing the window counts as Cancel.
MessageAnswer QtDialogs::messageBox(QWidget* parent, const QString& text, MessageButtons buttons) {
    QMessageBox box(QMessageBox::NoIcon, u"Quillet2"_s, text, QMessageBox::NoButton, parent);
    if (buttons == MessageButtons::Ok) {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        return MessageAnswer::Ok;
    }
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        return MessageAnswer::Cancel;
    }
}

MessageAnswer QtDialogs::question(QWidget* parent, const QString& caption, const QString& text,
                                  MessageAnswer defaultAnswer) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // A default other than Yes falls to No, and so does Escape below.
    box.setDefaultButton(defaultAnswer == MessageAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<QString> QtDialogs::inputBox(QWidget* parent, const QString& prompt,
                                           const QString& title, bool secret) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    // Cancel gives nothing, while OK on an empty field gives an empty string; callers can tell the
    // two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString answer = dialog.textValue();
    dialog.setTextValue(QString()); // leave no copy of a secret in the dialog's widgets
    return answer;
}

std::optional<int> QtDialogs::numberBox(QWidget* parent, const QString& prompt,
                                        const QString& title, int value, int minimum,
                                        int maximum) {
    // The spin box of an integer input takes only digits within the range, and the dialog
    // enables OK only while its text is such a number.
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value, because the spin box pulls a value into the range it has
    // at that moment.
    dialog.setIntRange(minimum, maximum);
    dialog.setIntValue(value);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

std::optional<QString> QtDialogs::fileDialog(QWidget* parent, FileDialogKind kind,
                                             const QStringList& nameFilters, bool mustExist,
                                             bool confirmOverwrite) {
    QFileDialog dialog(parent);
    dialog.setNameFilters(nameFilters);
    if (kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // AnyFile also accepts a typed name that does not exist yet.
        dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative one, hence the inversion. Opening does not look at
        // confirmOverwrite, nor saving at mustExist.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

bool QtDialogs::printerDialog(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    // The choice to print the selection is offered only if the caller set the printer's range to
    // Selection beforehand. The user's choices are written into `printer` itself.
    dialog.setOption(QAbstractPrintDialog::PrintSelection,
                     printer.printRange() == QPrinter::Selection);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QColor> QtDialogs::colorDialog(QWidget* parent, const QColor& initial) {
    // Qt reports Cancel as an invalid colour.
    const QColor c = QColorDialog::getColor(initial, parent);
    if (!c.isValid())
        return std::nullopt;
    return c;
}

void QtDialogs::showModal(QDialog& dialog) {
    // The result code is dropped; the caller still owns the dialog and reads the outcome from it.
    dialog.exec();
}

namespace {

// Qt's progress dialog, modal to the whole program while it shows, so that no command runs
// beside the job.
class QtProgress final : public Progress {
public:
    QtProgress(QWidget* parent, const QString& label)
        : m_dialog(label, u"Cancel"_s, 0, Steps, parent) {
        m_dialog.setWindowTitle(u"Quillet2"_s);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // Without these two, reaching the maximum would reset and hide the dialog while the job
        // may still be running.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        // The caller has already waited for the delay, so Qt must not add its own.
        m_dialog.setMinimumDuration(0);
        m_dialog.show();
    }
    bool update(qint64 done, qint64 total) override {
        // Scaled to Steps, since the bar takes int and the counts are 64-bit: 300 of 1200 gives
        // 250. An unknown total shows 0. As the dialog is modal, setValue() also handles pending
        // events, so other slots may run in here.
        m_dialog.setValue(total > 0 ? int(std::min(done, total) * Steps / total) : 0);
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr int Steps = 1000;
    QProgressDialog m_dialog;
};

} // namespace

std::unique_ptr<Progress> QtDialogs::progress(QWidget* parent, const QString& label) {
    return std::make_unique<QtProgress>(parent, label);
}

} // namespace Platform
