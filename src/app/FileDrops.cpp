#include "app/FileDrops.h"

#include "app/LocalFileUrl.h"
#include "app/OpenFileRequests.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

FileRequests requestsOf(const QList<QUrl>& urls) {
    FileRequests requests;
    for (const QUrl& url : urls) {
        if (std::optional<FileName> local = LocalFileOfUrl(url))
            requests.append(FileRequest::file(std::move(*local)));
        else
            requests.append(
                FileRequest::refused(url.toDisplayString(), u"It is not a local file"_s));
    }
    return requests;
}

// Takes the drag and drop events that reach the window from any of its children.
class DropTarget : public QObject {
public:
    explicit DropTarget(QWidget* window) : QObject(window) {
        window->setAcceptDrops(true);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDropEvent*>(e);
            if (d->mimeData()->hasUrls())
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            if (!d->mimeData()->hasUrls()) {
                d->ignore();
                return true;
            }
            d->acceptProposedAction();
            // Opened after the drop has ended, so that the program the files came from is not
            // kept waiting while a message is shown.
            QTimer::singleShot(0, this,
                               [r = requestsOf(d->mimeData()->urls())] { OpenFileRequests(r); });
            return true;
        }
        default:
            return false;
        }
    }
};

} // namespace

void AcceptFileDrops(QWidget* window) {
    new DropTarget(window); // owned by the window
}
