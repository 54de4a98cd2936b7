#include "editing/PictureItemControls.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kDefaultPictureSide = 150;

} // namespace

QSize defaultPictureSize(QSize pictureSize) {
    if (!pictureSize.isValid() || pictureSize.isEmpty())
        return {kDefaultPictureSide, kDefaultPictureSide};
    const double w = pictureSize.width();
    const double h = pictureSize.height();
    if (w >= h)
        return {kDefaultPictureSide, std::max(1, int(std::lround(kDefaultPictureSide * h / w)))};
    return {std::max(1, int(std::lround(kDefaultPictureSide * w / h))), kDefaultPictureSide};
}
