#pragma once

#include <QString>

class QComboBox;
class QLineEdit;

// 组合框_证书纸型 with its width and height boxes, the same in the main window's basic panel
// and in 模板信息编辑. Fills the 16 paper types when the list is empty; choosing an entry writes
// its width and height into the two boxes and nothing else.
void setupPaperTypeCombo(QComboBox* combo, QLineEdit* width, QLineEdit* height);

// Shows `text` in a combo without side effects: selects the entry with that text, or shows a
// stored text that is not in the list (an old or hand-made paper type) as a temporary extra
// entry, which the next call removes again. Signals are blocked, so the boxes keep their values.
void setComboText(QComboBox* combo, const QString& text);
