#pragma once

// The Window menu: arrangement, Minimize All, and moving between documents in slot order.
void mnuArrHoriz_Click();
void mnuArrVert_Click();
void mnuCascade_Click();
void mnuArrIcons_Click();
void mnuMinimizeAll_Click();
void mnuNextDoc_Click();
void mnuPreviousDoc_Click();

class QMdiArea;

// The arrangements of an MDI area's document windows.
enum class Arrangement { Cascade = 0, TileHorizontally = 1, TileVertically = 2, ArrangeIcons = 3 };
void Arrange(QMdiArea* area, Arrangement how);
