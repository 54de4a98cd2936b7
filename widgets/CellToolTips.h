#pragma once

class QAbstractItemView;

// A grid cell whose text is cut at the column's width shows the whole text as its tool tip;
// a tool tip the model gives itself (a note on the cell) is shown as it is.
void showCutCellsInToolTips(QAbstractItemView* view);
