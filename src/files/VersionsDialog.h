#pragma once

#include "files/FileVersions.h"
#include "textbox/TextSnapshot.h"

#include <QDialog>
#include <QFuture>

#include <atomic>
#include <memory>
#include <optional>

class QTreeWidget;

// The earlier versions of one file, newest first: when each was kept, its size, and the lines
// the current text adds and removes against it, counted in the background ("..." until known).
// Open (Enter, or a double click) chooses the selected one.
class VersionsDialog : public QDialog {
    Q_OBJECT

public:
    VersionsDialog(const QString& fileTitle, QList<FileVersions::Version> versions,
                   TextControl::TextSnapshot current, QWidget* parent);
    ~VersionsDialog() override;

    // The version chosen with Open; none after Close or Esc.
    std::optional<FileVersions::Version> chosen() const { return m_chosen; }
    QTreeWidget* list() const { return m_list; }

    // How a time shows: local, to the minute.
    static QString TimeText(const QDateTime& utc);

private:
    void countInBackground(TextControl::TextSnapshot current);
    void open();

    QList<FileVersions::Version> m_versions;
    QTreeWidget* m_list;
    std::optional<FileVersions::Version> m_chosen;
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    QFuture<void> m_counting;
};
