#pragma once

#include "store/TemplateRows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A sample template to try every feature on in a minute: a certificate the program draws as its
// reference picture (border, title, labels), texts with fields and formats, a text box, a QR
// code, a running number, and a sheet of ten rows that fills them.
namespace sample_template {

// "示例：荣誉证书": the name says it is a sample.
QString name();

// Every row of the sample under template id `id` (its items numbered after it), as one
// insert: the template row, its texts (one with a box, one left out when its fields are
// empty), its QR code and the running number of its certificate number.
RowChange rows(const QString& id);

// The headings the sample's fields name, in the sheet's order.
QStringList headings();
// The sheet of ten rows for its fields, as a UTF-8 CSV file with a heading row.
QByteArray sheetCsv();
// Writes that sheet to `path` whole, or not at all; `error` gets the message for the user.
bool writeSheet(const QString& path, QString* error);

// The reference picture: a certificate drawn at the canvas size of A4 landscape, PNG bytes.
QByteArray certificatePicture();

} // namespace sample_template
