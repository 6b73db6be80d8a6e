#include "editing/UnWebPagify.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "documents/UndoSteps.h"
#include "platform/Progress.h"
#include "textbox/LargeText.h"
#include "textbox/TextBox.h"

using namespace Qt::StringLiterals;
using namespace Module1;

QString RemoveLeadingSpaces(const QString& text) {
    return *RemoveLeadingSpaces(text, {});
}

std::optional<QString>
RemoveLeadingSpaces(const QString& text,
                    const std::function<bool(qint64 done, qint64 total)>& progress) {
    constexpr qsizetype Step = qsizetype(4) << 20; // characters between two reports
    qsizetype nextReport = Step;
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    QString out(n, Qt::Uninitialized);
    TextControl::AdviseLargePages(out.data(), size_t(n) * sizeof(QChar));
    QChar* o = out.data();
    qsizetype i = 0;
    while (i < n) {
        if (i >= nextReport) {
            if (progress && !progress(i, n))
                return std::nullopt;
            nextReport = i + Step;
        }
        while (i < n && p[i] == u' ') // a line starts here: drop its leading spaces
            ++i;
        // Copy up to and including the next CR LF.
        qsizetype j = i;
        for (;;) {
            const QChar* lf = std::find(p + j, p + n, u'\n');
            j = lf - p;
            if (j >= n || (j > i && p[j - 1] == u'\r'))
                break;
            ++j; // a lone LF is an ordinary character
        }
        const qsizetype end = j < n ? j + 1 : n;
        std::copy(p + i, p + end, o);
        o += end - i;
        i = end;
    }
    out.truncate(o - out.constData());
    return out;
}

void mnuUnWebPagify_Click() {
    const short a = ActiveDocIndex();
    if (a < 1 || !MainForm)
        return;
    const KeptUndo undoBefore(a);
    TakeUndoSnapshot();
    TextControl::TextBox* text = Documents[a]->Text1;
    const QString old = text->Text();
    // Off the event thread on the text's own copy, with progress when it takes long.
    const std::optional<QString> cleaned = Platform::RunWithProgress<QString>(
        MainForm->dialogs(), MainForm, u"Removing leading spaces\u2026"_s,
        [&old](Platform::ProgressSink& sink) {
            return RemoveLeadingSpaces(
                       old, [&sink](qint64 done, qint64 total) { return sink.report(done, total); })
                .value_or(QString());
        });
    if (!cleaned) { // cancelled: all as it was, the undo snapshot too
        undoBefore.restore();
        return;
    }
    FindPos = old.size();
    text->SetText(*cleaned);
}
