#pragma once

class QMenu;

// File > Recent Files: its ten items show the recent files, most recent first, each time the
// menu opens (another instance may have changed the list meanwhile).
void FollowRecentFiles(QMenu* menu);

// Opens the n-th recent file (from 1) as a file named on the command line opens; one that is
// gone is told and taken off the list.
void OpenRecentFile(int n);

template <int N> void mnuRecentFile_Click() {
    OpenRecentFile(N);
}
