#include "render/PictureFile.h"

#include "render/ImageSource.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

std::optional<QByteArray> readPictureFile(const QString& path, QSize* size, QString* error) {
    auto failWith = [error](const QString& message) -> std::optional<QByteArray> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // A device or a pipe would hang or fill memory; a picture is a plain file of sane size.
    const QFileInfo info(path);
    QFile file(path);
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("无法读取图片文件：") + path);
    if (info.size() > ImageSource::kMaxFileBytes)
        return failWith(QStringLiteral("图片文件太大，无法使用：") + path);
    // Read at the size the file has: a buffer of the largest size would be fresh memory for
    // every picture of a batch. A file that grew meanwhile is still read to the same limit.
    QByteArray bytes = file.read(info.size());
    if (!file.atEnd() && file.error() == QFileDevice::NoError)
        bytes += file.read(ImageSource::kMaxFileBytes - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return failWith(QStringLiteral("无法读取图片文件：") + path);

    // Judged by the content, not the name: a renamed text file is refused.
    const ImageSource::Header header = ImageSource::header(bytes);
    QSize pictureSize = header.size;
    if (header.readable && !pictureSize.isValid()) {
        // Some readers only know the size after decoding.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QImage image = reader.read();
        pictureSize = image.size();
    }
    // A JPEG of endless scans would take minutes at every draw.
    if (!pictureSize.isValid() || pictureSize.isEmpty() || header.scans > ImageSource::kMaxJpegScans)
        return failWith(kNotAPictureMessage);
    // The renderer refuses pictures this large; accepting one would print nothing.
    if (qint64(pictureSize.width()) * pictureSize.height() > ImageSource::kMaxPixels)
        return failWith(QStringLiteral("图片像素过多（%1×%2），请缩小后再用。")
                            .arg(pictureSize.width())
                            .arg(pictureSize.height()));
    if (size)
        *size = pictureSize;
    return bytes;
}
