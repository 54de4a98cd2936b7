#pragma once

#include <functional>

class Prompter;
class QPushButton;

// A QPushButton used as a colour picker (颜色选择器_…). The value, red + green * 256 +
// blue * 65536, lives in a dynamic property of the button and is shown as a swatch.
// Clicking asks `prompter` for a colour; a confirmed colour is stored and passed to `changed`
// (which may be empty); cancelling changes nothing. `prompter` must outlive the button.
void setupColorButton(QPushButton* button, Prompter& prompter,
                      std::function<void(int value)> changed);
int colorValue(const QPushButton* button); // 0 (black) until a value is set
void setColorValue(QPushButton* button, int value);
