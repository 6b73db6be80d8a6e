#include "app/OpenFileRequests.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/FileCommands.h"
#include "files/TextFile.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace Module1;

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

// Opens one request; false when no window is left for it (the rest is then not opened).
bool openOne(const FileRequest& r) {
    const QString name = r.shownName();
    if (!r.error.isEmpty()) {
        tell(u"Cannot open \"%1\": %2"_s.arg(name, r.error));
        return true;
    }
    if (r.kind == FileRequest::Kind::File) {
        // The system would take the name only up to the NUL: another file than the one named.
        if (r.name.bytes().contains('\0')) {
            tell(u"Cannot open \"%1\": The name holds a NUL character"_s.arg(name));
            return true;
        }
        if (Form1* open = documentOfFile(r.name)) {
            activate(open);
            return true;
        }
    }
    if (!slotAvailable()) {
        CreateDocument(); // tells the limit
        return false;
    }
    if (r.kind == FileRequest::Kind::Text) {
        const TextFile::ReadResult text = decodeLikeFile(r.bytes);
        if (!text.ok) {
            tell(u"Cannot open \"%1\": %2"_s.arg(name, text.error));
            return true;
        }
        const short a = takeWindow();
        if (a < 1)
            return false;
        // An untitled document whose text came from elsewhere: changed, so closing asks.
        Form1* form = Documents[a];
        LoadingText = false;
        form->Text1->SetText(text.text);
        form->Encoding = text.encoding;
        form->LineEnds = text.lineEnds;
        return true;
    }
    std::optional<TextFile::ReadResult> file;
    if (isNewFile(r.name)) {
        file.emplace();
        file->ok = true;
        file->identity = FileIdentity::Absent();
    } else {
        file = ReadDocumentFile(r.name); // tells why it cannot
        if (!file)
            return true;
    }
    const short a = takeWindow();
    if (a < 1)
        return false;
    PutFileIntoDocument(a, r.name, r.name.fileName(), *file);
    return true;
}

// What waits to be opened in one main window; a child of that window, so it goes with it.
class RequestQueue : public QObject {
public:
    explicit RequestQueue(MainWindow* main) : QObject(main), m_main(main) {
        m_retry.setSingleShot(true);
        m_retry.setInterval(200);
        connect(&m_retry, &QTimer::timeout, this, &RequestQueue::drain);
    }

    void add(const FileRequests& requests) {
        m_pending += requests;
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
            const FileRequest r = m_pending.takeFirst();
            if (!openOne(r) && self)
                m_pending.clear();
        }
        if (self)
            m_busy = false;
    }

    MainWindow* m_main;
    FileRequests m_pending;
    bool m_busy = false;
    QTimer m_retry;
};

} // namespace

void OpenFileRequests(const FileRequests& requests) {
    MainWindow* main = MainForm;
    if (!main || requests.isEmpty())
        return;
    RequestQueue* queue = nullptr;
    for (QObject* child : main->children())
        if (auto* q = dynamic_cast<RequestQueue*>(child))
            queue = q;
    if (!queue)
        queue = new RequestQueue(main); // owned by the main window
    queue->add(requests);
}
