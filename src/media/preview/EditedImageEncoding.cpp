#include "media/preview/EditedImageEncoding.h"

#include <QBuffer>
#include <QImageWriter>

namespace quorvane::EditedImageEncoding {

Result<QByteArray> encodePng(const QImage& image)
{
    if (image.isNull())
        return failure(QStringLiteral("there is no image to encode"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(pngQuality);
    if (!writer.write(image))
        return failure(writer.errorString());
    return bytes;
}

} // namespace quorvane::EditedImageEncoding
