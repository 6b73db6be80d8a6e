#pragma once

class QMenuBar;

// Makes access keys shared by several menus of `bar` predictable. Qt alternates between such
// menus on each press of Alt and the key; here Alt and the key, with no menu of the bar open,
// always opens the first menu having that key, and the key pressed again while one of those
// menus is open moves on to the next one. Keys used by a single menu keep Qt's own handling.
void KeepSharedAccessKeysInOrder(QMenuBar* bar);
