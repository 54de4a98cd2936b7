#pragma once

#include "render/PictureFile.h"

#include <QSize>
#include <QString>

// What the picture file choosers share: the dialog's filter and title, and a new picture's size.

inline const QString kPictureFileFilter =
    QStringLiteral("JPG图片|*.jpg|PNG图片|*.png|BMP图片|*.bmp|所有文件|*.*");
inline const QString kPictureFileTitle = QStringLiteral("选择图片");

// The canvas size a newly added picture starts with: 150 px on its longer side, the other side
// by the picture's proportions (at least 1 px). 150 x 150 when the size is unknown.
QSize defaultPictureSize(QSize pictureSize);
