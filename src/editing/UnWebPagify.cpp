#include "editing/UnWebPagify.h"

#include "documents/Form1.h"
#include "documents/Module1.h"
#include "platform/TextBox.h"

using namespace Module1;

QString RemoveLeadingSpaces(const QString& text) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    QString out(n, Qt::Uninitialized);
    QChar* o = out.data();
    qsizetype i = 0;
    while (i < n) {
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
    if (a < 1)
        return;
    TakeUndoSnapshot();
    Platform::TextBox* text = Documents[a]->Text1;
    const QString old = text->Text();
    const QString cleaned = RemoveLeadingSpaces(old);
    FindPos = old.size();
    text->SetText(cleaned);
}
