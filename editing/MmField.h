#pragma once

#include <QStringList>

class QLineEdit;
class QWidget;

// A box that holds canvas pixels shows the length in millimetres inside it at the right
// (one decimal) and takes millimetres: "15.9mm" typed becomes the nearest whole pixel, here
// 60, once the box is left or Enter is pressed; its tooltip says the rounding.
namespace mm_field {

void attach(QLineEdit* edit);
// Every box of `parent` with one of the names.
void attachAll(QWidget* parent, const QStringList& names);

} // namespace mm_field
