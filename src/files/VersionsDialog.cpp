/*
 * Lists the versions at once and fills in the slow part, the line counts, from a worker thread.
 * Row numbers tie everything together: row n of the list is m_versions[n] and the worker's
 * paths[n], so the rows must keep that order. The worker never touches a widget itself but posts
 * each result to the dialog's thread. The stop flag is shared by both threads and ends the work
 * early when the dialog goes.
 */
#include "files/VersionsDialog.h"

#include "files/LineChanges.h"
#include "files/TextFile.h"
#include "textbox/TextBox.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace Qt::StringLiterals;

namespace {

// In the order of the header labels set in the constructor.
enum Column { Time, Size, Lines };

} // namespace

// Seconds are cut off, not rounded: 12:05:59 UTC shows as 14:05 where local time is two hours
// ahead.
QString VersionsDialog::TimeText(const QDateTime& utc) {
    return utc.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

VersionsDialog::VersionsDialog(const QString& fileTitle, QList<FileVersions::Version> versions,
                               TextControl::TextSnapshot current, QWidget* parent)
    : QDialog(parent), m_versions(std::move(versions)), m_list(new QTreeWidget(this)) {
    setObjectName(u"VersionsDialog"_s);
    setWindowTitle(u"Earlier Versions"_s);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(u"Earlier versions of \"%1\", newest first:"_s.arg(fileTitle), this);
    label->setBuddy(m_list);
    layout->addWidget(label);
    m_list->setObjectName(u"lstVersions"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({u"Kept"_s, u"Size"_s, u"Lines added, removed"_s});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const QLocale locale;
    for (const FileVersions::Version& v : m_versions) {
        auto* item = new QTreeWidgetItem(m_list); // owned by the list
        item->setText(Time, TimeText(v.time));
        // Traditional format counts in units of 1024, so 1536 bytes is one and a half kB.
        item->setText(Size, locale.formattedDataSize(v.size, 1, QLocale::DataSizeTraditionalFormat));
        item->setText(Lines, u"..."_s);
        item->setTextAlignment(Size, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The newest version is selected from the start, so Open works without a click.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* openButton = buttons->addButton(u"&Open"_s, QDialogButtonBox::AcceptRole);
    openButton->setObjectName(u"cmdOpen"_s);
    openButton->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close)->setObjectName(u"cmdClose"_s);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &VersionsDialog::open);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemActivated, this, &VersionsDialog::open);
    resize(520, 360);
    countInBackground(std::move(current));
}

VersionsDialog::~VersionsDialog() {
    // Raised before the wait, or the wait would last until every remaining version was read and
    // compared.
    m_stop->store(true);
    m_counting.waitForFinished(); // before the rows it tells are gone
}

void VersionsDialog::open() {
    // Gives -1 when no row is current, and then the dialog stays open.
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0)
        return;
    m_chosen = m_versions[row];
    accept();
}

void VersionsDialog::countInBackground(TextControl::TextSnapshot current) {
    QList<FileName> paths;
    for (const FileVersions::Version& v : m_versions)
        paths << v.path;
    // The worker gets its own copies of the paths and of the pointer to the flag.
    m_counting = QtConcurrent::run([this, paths, current = std::move(current), stop = m_stop] {
        // Worked out once, then compared with each version in turn.
        const QList<size_t> now = LineChanges::LineValues(current.toString());
        for (int row = 0; row < paths.size() && !stop->load(); ++row) {
            TextFile::ReadOptions options;
            options.maxCharacters = TextControl::TextBox::MaxLength;
            const TextFile::ReadResult r = TextFile::Read(paths[row], options);
            QString text = u"?"_s; // unreadable: not known
            if (r.ok) {
                // The version is the old side and the current text the new: from lines a, b, c to
                // a, c, d, e gives +2 -1.
                const LineChanges::Count c =
                    LineChanges::Between(LineChanges::LineValues(r.text), now, *stop);
                text = u"+%1 -%2"_s.arg(c.added).arg(c.removed);
            }
            // A comparison that was told to stop may be incomplete, so its count is not shown.
            if (stop->load())
                return;
            // The dialog waits for this work as it goes, so it is there to take the event.
            QMetaObject::invokeMethod(
                this,
                [this, row, text] {
                    if (QTreeWidgetItem* item = m_list->topLevelItem(row))
                        item->setText(Lines, text);
                },
                Qt::QueuedConnection);
        }
    });
}
