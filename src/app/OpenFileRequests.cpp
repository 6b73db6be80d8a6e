#include "app/OpenFileRequests.h"

#include "app/DocumentWait.h"
#include "app/StreamedText.h"
#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "editing/RunningCommand.h"
#include "files/FileCommands.h"
#include "files/NewDocumentLineEnds.h"
#include "files/RecentFiles.h"
#include "files/TextFile.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Module1;

// Each request as it is opened (quillet.open.debug=true), for timing starts from outside.
Q_LOGGING_CATEGORY(lcOpen, "quillet.open", QtWarningMsg)

namespace {

void tell(const QString& text) {
    MainForm->dialogs().messageBox(MainForm, text, Platform::MessageButtons::Ok);
}

void activate(Form1* form) {
    form->bringToFront();
    form->Text1->setFocus();
}

// The same file however it is named: through links, or as a path that does not exist yet.
FileName identity(const FileName& path) {
    const FileName canonical = path.canonical();
    return canonical.isEmpty() ? path.cleaned() : canonical;
}

Form1* documentOfFile(const FileName& path) {
    const FileName id = identity(path);
    for (short s = 1; s <= MaxDocuments; ++s)
        if (SlotInUse[s] && Documents[s] && !DocFilePath[s].isEmpty() &&
            identity(DocFilePath[s]) == id)
            return Documents[s];
    return nullptr;
}

bool firstDocumentUntouched() {
    return SlotInUse[1] && Documents[1] && Documents[1]->Text1->length() == 0 && !Modified[1] &&
           DocFilePath[1].isEmpty();
}

bool slotAvailable() {
    if (firstDocumentUntouched())
        return true;
    for (short s = 1; s <= MaxDocuments; ++s)
        if (!SlotInUse[s])
            return true;
    return false;
}

// The window the next request goes into, active; -1 after the 30-document message.
short takeWindow() {
    if (firstDocumentUntouched()) {
        activate(Documents[1]);
        return 1;
    }
    CreateDocument();
    return NewDocIndex >= 1 && Documents[NewDocIndex] ? NewDocIndex : short(-1);
}

// A path that names nothing yet, in a folder that exists: an empty document that Save creates.
bool isNewFile(const FileName& path) {
    struct stat st {};
    if (::stat(path.native(), &st) == 0 || errno != ENOENT)
        return false;
    return ::stat(path.folder().native(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The text of a request's bytes, through the reader that loads files: decoded and given the
// line rule in one pass, with no intermediate copy of the text.
TextFile::ReadResult decodeLikeFile(const QByteArray& bytes) {
    TextFile::ReadResult r = TextFile::Load(bytes);
    if (r.text.size() > TextControl::TextBox::MaxLength) {
        r.ok = false;
        r.text.clear();
        r.error = u"It is too large to open"_s;
    }
    return r;
}

// The caret at a 1-based line and column (counted in characters, as the status bar counts
// them); past the end of the text or of the line it goes to the end of it.
void placeCaret(Form1* form, qint64 line, qint64 column) {
    TextControl::TextBox* text = form->Text1;
    const TextControl::TextBuffer& buffer = text->buffer();
    const qsizetype l = qsizetype(std::min<qint64>(line, buffer.lineCount())) - 1;
    qsizetype pos = buffer.lineStart(l);
    const qsizetype end = buffer.lineContentEnd(l);
    if (column > 1) {
        // At most two code units a character: no more of a long line is looked at.
        QString chars;
        buffer.appendTo(chars, pos, std::min<qint64>(end - pos, (column - 1) * 2));
        qsizetype i = 0;
        for (qint64 c = 1; c < column && i < chars.size(); ++c)
            i += chars.at(i).isHighSurrogate() && i + 1 < chars.size() ? 2 : 1;
        pos += i;
    }
    text->SetSelStart(pos); // scrolls the caret into view
}

struct Opened {
    bool goOn = true;        // false when no window is left (the rest is then not opened)
    Form1* form = nullptr;   // the window it went into or that held it already
};

// The untitled window that a streamed text fills as it comes.
Opened openStreamed(StreamedText* stream) {
    if (!slotAvailable()) {
        CreateDocument(); // tells the limit
        stream->attach(nullptr);
        return {false, nullptr};
    }
    const short a = takeWindow();
    if (a < 1) {
        stream->attach(nullptr);
        return {false, nullptr};
    }
    stream->attach(Documents[a]);
    return {true, Documents[a]};
}

Opened openOne(const FileRequest& r) {
    const RunningCommand::Scope named(u"Open"_s); // what the undo history calls its state
    const QString name = r.shownName();
    if (!r.error.isEmpty()) {
        tell(u"Cannot open \"%1\": %2"_s.arg(name, r.error));
        return {};
    }
    if (r.kind == FileRequest::Kind::File) {
        // The system would take the name only up to the NUL: another file than the one named.
        if (r.name.bytes().contains('\0')) {
            tell(u"Cannot open \"%1\": The name holds a NUL character"_s.arg(name));
            return {};
        }
        if (Form1* open = documentOfFile(r.name)) {
            activate(open);
            return {true, open};
        }
    }
    if (!slotAvailable()) {
        CreateDocument(); // tells the limit
        return {false, nullptr};
    }
    if (r.kind == FileRequest::Kind::Text) {
        const TextFile::ReadResult text = decodeLikeFile(r.bytes);
        if (!text.ok) {
            tell(u"Cannot open \"%1\": %2"_s.arg(name, text.error));
            return {};
        }
        const short a = takeWindow();
        if (a < 1)
            return {false, nullptr};
        // An untitled document whose text came from elsewhere: changed, so closing asks.
        Form1* form = Documents[a];
        LoadingText = false;
        form->Text1->SetText(text.text);
        form->Encoding = text.encoding;
        form->LineEnds = text.lineEnds;
        form->LineEndsChoice = TextFile::LineEndsChoice::AsRead; // saved with the ends it came with
        return {true, form};
    }
    std::optional<TextFile::ReadResult> file;
    const bool isNew = isNewFile(r.name);
    if (isNew) {
        file.emplace();
        file->ok = true;
        file->identity = FileIdentity::Absent();
    } else {
        file = ReadDocumentFile(r.name); // tells why it cannot
        if (!file)
            return {};
    }
    const short a = takeWindow();
    if (a < 1)
        return {false, nullptr};
    PutFileIntoDocument(a, r.name, r.name.fileName(), std::move(*file));
    if (isNew) // nothing read: it is saved as a new document is
        Documents[a]->LineEndsChoice = NewDocumentLineEnds::ForNewDocument();
    else
        RecentFiles::Add(r.name);
    return {true, Documents[a]};
}

struct Pending {
    FileRequest request;
    QPointer<DocumentWait> wait;
    QPointer<StreamedText> stream; // fills this request's window
    bool last = false; // the last request of its start
};

// What waits to be opened in one main window; a child of that window, so it goes with it.
class RequestQueue : public QObject {
public:
    explicit RequestQueue(MainWindow* main) : QObject(main), m_main(main) {
        m_retry.setSingleShot(true);
        m_retry.setInterval(200);
        connect(&m_retry, &QTimer::timeout, this, &RequestQueue::drain);
    }

    void add(const FileRequests& requests, DocumentWait* wait, StreamedText* stream) {
        for (qsizetype i = 0; i < requests.size(); ++i)
            m_pending.append({requests[i], wait, stream && stream->index() == i ? stream : nullptr,
                              i + 1 == requests.size()});
        if (requests.isEmpty() && wait)
            wait->complete();
        drain();
    }

private:
    void drain() {
        // While a message of an earlier request is showing, the loop below takes these too.
        if (m_busy)
            return;
        // A modal dialog's command reads the active document once the dialog closes (Save As
        // saves the document that is active then): nothing may change under it.
        if (QApplication::activeModalWidget()) {
            m_retry.start();
            return;
        }
        const QPointer<RequestQueue> self = this;
        m_busy = true;
        while (self && MainForm == m_main && !m_pending.isEmpty()) {
            const Pending p = m_pending.takeFirst();
            const Opened o = p.stream ? openStreamed(p.stream) : openOne(p.request);
            qCDebug(lcOpen, "opened %ls", qUtf16Printable(p.request.shownName()));
            if (o.form) {
                if (p.request.line > 0 && p.request.kind == FileRequest::Kind::File)
                    placeCaret(o.form, p.request.line, p.request.column);
                if (p.wait)
                    p.wait->add(o.form);
            }
            if (p.last && p.wait)
                p.wait->complete();
            if (!o.goOn && self) {
                // The limit is told once and nothing more is opened: the waits end here.
                for (const Pending& rest : std::exchange(m_pending, {})) {
                    if (rest.stream)
                        rest.stream->attach(nullptr);
                    if (rest.wait)
                        rest.wait->complete();
                }
            }
        }
        if (self)
            m_busy = false;
    }

    MainWindow* m_main;
    QList<Pending> m_pending;
    bool m_busy = false;
    QTimer m_retry;
};

} // namespace

void OpenFileRequests(const FileRequests& requests, DocumentWait* wait, StreamedText* stream) {
    MainWindow* main = MainForm;
    if (!main || (requests.isEmpty() && !wait))
        return;
    RequestQueue* queue = nullptr;
    for (QObject* child : main->children())
        if (auto* q = dynamic_cast<RequestQueue*>(child))
            queue = q;
    if (!queue)
        queue = new RequestQueue(main); // owned by the main window
    queue->add(requests, wait, stream);
}
