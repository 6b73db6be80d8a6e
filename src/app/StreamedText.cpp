#include "app/StreamedText.h"

#include "documents/Form1.h"
#include "documents/MainWindow.h"
#include "documents/Module1.h"
#include "files/TextFile.h"
#include "platform/Dialogs.h"
#include "textbox/TextBox.h"

#include <QMdiArea>

using namespace Qt::StringLiterals;

namespace {

// How often the text that has come is put into the document: often enough to watch it come,
// seldom enough that a fast stream is not slowed by it.
constexpr int ShowMs = 100;

// The decoding of the pieces after the first: one where a piece that ends at a line feed ends
// at a character too. For the others the text is shown once it has all come.
std::optional<TextFile::Encoding> pieceEncoding(TextFile::Encoding whole) {
    switch (whole) {
    case TextFile::Encoding::Utf8:
    case TextFile::Encoding::Utf8WithMark: // the mark is in the first piece only
        return TextFile::Encoding::Utf8;
    case TextFile::Encoding::Windows1252:
        return TextFile::Encoding::Windows1252;
    default:
        return std::nullopt;
    }
}

} // namespace

StreamedText::StreamedText(qsizetype index, QString name, QObject* parent)
    : QObject(parent), m_index(index), m_name(std::move(name)) {
    m_tick.setSingleShot(true);
    m_tick.setInterval(ShowMs);
    connect(&m_tick, &QTimer::timeout, this, [this] { show(false); });
}

QString StreamedText::ReadingMessage() {
    return u"Reading standard input\u2026"_s;
}

void StreamedText::attach(Form1* form) {
    m_form = form;
    m_attached = true;
    if (m_ended) {
        finish();
        return;
    }
    if (m_form && m_form->mdiArea()) {
        // The status bar drops its message when another document is shown, or the text changes.
        connect(m_form->mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
            if (w == m_form)
                tell(true);
        });
    }
    tell(true);
    show(false);
}

bool StreamedText::isActive() const {
    return m_form && m_form->mdiArea() && m_form->mdiArea()->activeSubWindow() == m_form;
}

void StreamedText::tell(bool reading) {
    if (Module1::MainForm && isActive())
        Module1::MainForm->showStatusMessage(reading ? ReadingMessage() : QString());
}

void StreamedText::add(const QByteArray& bytes) {
    if (m_ended)
        return;
    if (m_bytes.size() + bytes.size() > TextControl::TextBox::MaxLength) {
        end(u"It is too large to open (more than %1 bytes)"_s.arg(TextControl::TextBox::MaxLength));
        return;
    }
    m_bytes += bytes;
    if (m_attached && !m_tick.isActive())
        m_tick.start();
}

void StreamedText::end(const QString& error) {
    if (m_ended)
        return;
    m_ended = true;
    m_error = error;
    m_tick.stop();
    if (m_attached)
        finish();
}

void StreamedText::finish() {
    show(true);
    tell(false);
    if (!m_error.isEmpty() && Module1::MainForm)
        // What came is in the document all the same.
        Module1::MainForm->dialogs().messageBox(
            Module1::MainForm, u"Cannot read all of \"%1\": %2"_s.arg(m_name, m_error),
            Platform::MessageButtons::Ok);
    emit finished();
}

void StreamedText::show(bool all) {
    if (!m_form)
        return;
    if (all) {
        TextFile::ReadResult whole = TextFile::Load(m_bytes);
        m_bytes = QByteArray();
        if (!whole.ok)
            return;
        m_form->Encoding = whole.encoding;
        m_form->LineEnds = whole.lineEnds;
        TextControl::TextBox* box = m_form->Text1;
        if (whole.text.startsWith(m_shown)) {
            append(whole.text.sliced(m_shown.size()));
        } else if (box->length() == m_shown.size() && box->Text() == m_shown) {
            // The decoding changed on the way (a byte that is no UTF-8 came late): read anew.
            Module1::LoadingText = false;
            box->SetText(std::move(whole.text));
        } else if (whole.text.size() > m_shown.size()) {
            append(whole.text.sliced(m_shown.size())); // typed into meanwhile: kept
        }
        m_shown = QString();
        return;
    }
    // Whole lines only: a piece that ends at a line feed ends at a character.
    const qsizetype upTo = m_bytes.lastIndexOf('\n') + 1;
    if (!m_inPieces || upTo <= m_shownBytes)
        return;
    TextFile::ReadResult r;
    if (m_shownBytes == 0) {
        r = TextFile::Load(QByteArrayView(m_bytes).first(upTo));
        m_encoding = r.ok ? pieceEncoding(r.encoding) : std::nullopt;
        m_inPieces = m_encoding.has_value(); // else shown once it has all come
    } else if (m_encoding) {
        r = TextFile::Load(QByteArrayView(m_bytes).sliced(m_shownBytes, upTo - m_shownBytes),
                           m_encoding);
        m_inPieces = r.ok; // else the whole decodes otherwise: shown at the end
    }
    if (!m_inPieces)
        return;
    append(r.text);
    m_shown += r.text;
    m_shownBytes = upTo;
}

void StreamedText::append(const QString& text) {
    if (text.isEmpty())
        return;
    TextControl::TextBox* box = m_form->Text1;
    const qsizetype start = box->SelStart(), length = box->SelLength();
    // An untitled text from elsewhere: changed, so closing asks.
    Module1::LoadingText = false;
    box->replaceRange(box->length(), 0, text);
    box->SetSelStart(start);
    if (length > 0)
        box->SetSelLength(length);
    if (!m_ended)
        tell(true);
}
