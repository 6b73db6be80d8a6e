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
    qsizetype lf = -1; // the next LF at or after i; looked for again only once passed
    while (i < n) {
        if (i >= nextReport) {
            if (progress && !progress(i, n))
                return std::nullopt;
            nextReport = i + Step;
        }
        while (i < n && p[i] == u' ') // a line starts here: drop its leading spaces
            ++i;
        // Copy up to and including the line's end: CR LF, a lone CR or a lone LF, as the window
        // shows lines.
        if (lf < i) {
            lf = QStringView(text).indexOf(u'\n', i);
            if (lf < 0)
                lf = n;
        }
        const qsizetype crInLine = QStringView(p + i, lf - i).indexOf(u'\r');
        const qsizetype cr = crInLine < 0 ? lf : i + crInLine;
        const qsizetype lineEnd = cr + 1 < lf ? cr : lf; // a lone CR ends it before the LF
        const qsizetype end = std::min(lineEnd + 1, n);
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
