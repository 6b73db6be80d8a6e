#pragma once

#include <QList>
#include <QStringView>

#include <atomic>

// How many lines one text adds and removes against another, as a shortest edit script of whole
// lines counts them: a changed line is one removed and one added.
namespace LineChanges {

struct Count {
    qint64 added = 0;
    qint64 removed = 0;
    friend bool operator==(const Count&, const Count&) = default;
};

// A value per line of `text`, lines ended by CR LF, a lone CR or a lone LF as the text box shows
// them; the line end itself is not part of the value, so that line ends alone change nothing.
QList<size_t> LineValues(QStringView text);

// The lines `newer` adds to `older` and removes from it. A pair of texts so unlike that the
// script would take long is counted by which lines each lacks of the other instead (a moved
// line then counts as neither). `stop` set gives whatever is counted so far.
Count Between(const QList<size_t>& older, const QList<size_t>& newer,
              const std::atomic_bool& stop);

} // namespace LineChanges
