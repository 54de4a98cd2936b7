#pragma once

#include "store/TemplateRows.h"

class QComboBox;
class QWidget;

// The text item controls exist twice with the same object names: in the window 文本属性编辑 and
// in the main window's panel 外形框_文本属性编辑. These work on either container.

// 编辑框_文本编号 to 选择框_是否显示. Size, angle and positions are the leading integers of their
// texts ("12.7" gives 12, "abc" gives 0). templateId and rowId stay empty: no control holds them.
TextItemRow readTextItemControls(const QWidget* container);
// Sizes, angle and positions are shown as whole numbers.
void fillTextItemControls(QWidget* container, const TextItemRow& row);

// 组合框_文本字体: the installed font families are added to the list when it is about to drop
// down (mouse press, Alt+Down, Alt+Up, F4), once each, keeping the current text.
void setupFontCombo(QComboBox* combo);
