#pragma once

#include "app/FileRequest.h"

#include <QObject>

class QSocketNotifier;

// Reads standard input to its end into `request`'s bytes; when it cannot be read, or holds more
// than `maxBytes`, the request gets the reason as its error instead.
void ReadStandardInput(FileRequest& request, qsizetype maxBytes, int fd = 0);

// Whether standard input is a terminal, where the user types the text and must end it.
bool StandardInputIsTerminal(int fd = 0);

// The same, on the event thread while it runs: each part is read as it arrives, so the window
// is there meanwhile. The descriptor is left as it is (not made non-blocking: it is shared with
// the shell).
class StandardInputReader : public QObject {
    Q_OBJECT

public:
    StandardInputReader(FileRequest request, qsizetype maxBytes, int fd = 0,
                        QObject* parent = nullptr);

signals:
    // The request with its bytes, or with the reason it has none. Once.
    void finished(const FileRequest& request);

private:
    void readSome();
    void finish();

    FileRequest m_request;
    qsizetype m_maxBytes;
    int m_fd;
    QSocketNotifier* m_notifier;
};
