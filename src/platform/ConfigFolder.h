#pragma once

#include <QString>

// $XDG_CONFIG_HOME/quillet (by default ~/.config/quillet): the little that Quillet keeps
// between runs; empty when there is no config folder at all.
QString ConfigFolder();
// The same, made (readable only by the user) when it is missing; empty, with the reason, when
// it cannot be.
QString MakeConfigFolder(QString* error = nullptr);

// Points the settings Qt keeps for itself (the file dialog's history and last folder) into the
// config folder, instead of a QtProject.conf beside it. Before the first file dialog.
void KeepQtSettingsInConfigFolder();
