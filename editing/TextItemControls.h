#pragma once

class QComboBox;

// 组合框_文本字体: the installed font families are added to the list when it is about to drop
// down (mouse press, Alt+Down, Alt+Up, F4), once each, keeping the current text.
void setupFontCombo(QComboBox* combo);
