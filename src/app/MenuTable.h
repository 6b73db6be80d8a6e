#pragma once

#include <span>

// One entry of the main window's menu bar. Depth 0 is a menu of the bar, depth 1 an item of
// it (a submenu when the entries after it have depth 2), depth 2 an item of a submenu. A
// caption "-" is a separator. Entries without a handler do nothing.
struct MenuEntry {
    int depth;
    const char* name;
    const char* caption;
    const char* shortcut; // portable key text, keys apart by "; ", empty for none
    void (*handler)();
};

// The whole menu bar, top to bottom, in one table.
std::span<const MenuEntry> MenuTable();
