#pragma once

#include "platform/FileFormat.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class Form1;

// Standard input that a later start streams to this instance: an untitled document that shows
// at once and fills as the text arrives, decoded as a file is, with "Reading standard input…"
// in the status bar until it has all come. The text is added at the document's end, so that
// what the user types meanwhile stays; once it has all come it is the text that a whole read
// gives (when the decoding changed on the way, and nothing was typed, it is put in again).
class StreamedText : public QObject {
    Q_OBJECT

public:
    // `index`: which request of its hand-over the text is.
    StreamedText(qsizetype index, QString name, QObject* parent = nullptr);

    qsizetype index() const { return m_index; }
    // The document window that the text goes into, opened for it.
    void attach(Form1* form);
    void add(const QByteArray& bytes);
    // All has come; `error` when it could not be read or sent to its end.
    void end(const QString& error);

    static QString ReadingMessage();

signals:
    // Once, when the whole text is in the document (or it was told why it is not).
    void finished();

private:
    void show(bool all);
    void append(const QString& text);
    void finish();
    bool isActive() const;
    // Shows in the status bar that the text is still coming, or takes that away, while its
    // document is the active one.
    void tell(bool reading);

    qsizetype m_index;
    QString m_name;
    QPointer<Form1> m_form;
    bool m_attached = false;
    QByteArray m_bytes;
    qsizetype m_shownBytes = 0; // the bytes whose text is in the document
    QString m_shown;            // that text, to compare with the whole read at the end
    std::optional<TextFile::Encoding> m_encoding; // the pieces' decoding, once known
    bool m_inPieces = true; // false once the pieces cannot be decoded one by one
    bool m_ended = false;
    QString m_error;
    QTimer m_tick;
};
