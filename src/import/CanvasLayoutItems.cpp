/*
 * Turns untrusted property lists into pictures with positions, or into a plain list of pictures.
 * Both decoders first check the outer structure and reject the whole item when an element has the
 * wrong type, then go through the elements again and drop just the unusable ones. pictureSize is
 * the shared test of whether bytes count as a picture. Output keeps the input's order and stops at
 * kMaxItems.
 */
#include "import/CanvasLayoutItems.h"

#include "import/PropertyList.h"
#include "media/images/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>

namespace quorvane::CanvasLayoutItems {

namespace {

std::optional<double> finiteNumber(const QVariant& value)
{
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::LongLong)
        return std::nullopt;
    const double number = value.toDouble();
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

QSize pictureSize(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // Runs before the reader sees the data, so a PNG that claims more bytes than it has is turned
    // down without being parsed further.
    if (!buffer.open(QIODevice::ReadOnly) || ImageDecoding::pngClaimsMissingBytes(buffer))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Asks the reader for the dimensions without decoding the picture; the second attempt below
    // covers data for which it reports none.
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        size = ImageDecoding::imageSize(bytes);
    // Callers test only isValid(), and a 0 x 0 QSize counts as valid, so empty sizes are turned
    // into the invalid default here.
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

std::optional<Layout> decodeCanvasLayout(const QByteArray& bytes)
{
    const auto root = PropertyList::read(bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root->toMap();
    const auto width = finiteNumber(map.value(QStringLiteral("width")));
    const auto height = finiteNumber(map.value(QStringLiteral("height")));
    const QVariant items = map.value(QStringLiteral("items"));
    if (!width || !height || items.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    Layout layout{*width, *height, {}};
    const QVariantList list = items.toList();
    // A separate pass ahead of the decoding: one element of the wrong type rejects the layout even
    // if it lies beyond the first kMaxItems entries.
    for (const QVariant& element : list) {
        if (element.typeId() != QMetaType::QVariantMap)
            return std::nullopt; // every element must be a dictionary
    }
    for (const QVariant& element : list) {
        // Counts accepted entries, so skipped ones do not use up the limit.
        if (int(layout.items.size()) >= kMaxItems)
            break;
        const QVariantMap entry = element.toMap();
        const auto x = finiteNumber(entry.value(QStringLiteral("x")));
        const auto y = finiteNumber(entry.value(QStringLiteral("y")));
        const auto w = finiteNumber(entry.value(QStringLiteral("w")));
        const auto h = finiteNumber(entry.value(QStringLiteral("h")));
        const QVariant data = entry.value(QStringLiteral("data"));
        // x and y may be negative; only w and h must be above 0. The cheap checks come before the
        // picture itself is examined.
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0 || data.typeId() != QMetaType::QByteArray)
            continue;
        if (!pictureSize(data.toByteArray()).isValid())
            continue;
        layout.items.push_back({*x, *y, *w, *h, data.toByteArray()});
    }
    // A layout whose entries were all dropped is reported like an unreadable one, so a returned
    // layout has at least one item.
    if (layout.items.empty())
        return std::nullopt;
    return layout;
}

std::vector<QByteArray> decodeImages(const QByteArray& bytes)
{
    const auto root = PropertyList::read(bytes);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList list = root->toList();
    // As with layouts, a single element that is not a byte array discards the list, before any
    // picture is examined.
    for (const QVariant& element : list) {
        if (element.typeId() != QMetaType::QByteArray)
            return {};
    }
    std::vector<QByteArray> out;
    for (const QVariant& element : list) {
        if (int(out.size()) >= kMaxItems)
            break;
        if (pictureSize(element.toByteArray()).isValid())
            out.push_back(element.toByteArray());
    }
    return out;
}

} // namespace quorvane::CanvasLayoutItems
