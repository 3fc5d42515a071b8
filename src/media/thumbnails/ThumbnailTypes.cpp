/*
 * Turns the quality setting into text and a JPEG quality, and a card's time into whole seconds.
 * ThumbnailKeys::key() puts both the text and the seconds into each thumbnail's key, so a changed
 * spelling or rounding here means that files stored under the old keys are no longer found.
 */
#include "media/thumbnails/ThumbnailTypes.h"

namespace quorvane {

QString toString(SidebarThumbnailQuality quality)
{
    switch (quality) {
    case SidebarThumbnailQuality::low:
        return QStringLiteral("Low");
    case SidebarThumbnailQuality::high:
        return QStringLiteral("High");
    case SidebarThumbnailQuality::medium:
        break;
    }
    return QStringLiteral("Medium");
}

SidebarThumbnailQuality sidebarThumbnailQualityFromString(const QString& text)
{
    if (text == QLatin1String("Low"))
        return SidebarThumbnailQuality::low;
    if (text == QLatin1String("High"))
        return SidebarThumbnailQuality::high;
    // Matching is exact and case-sensitive, so "low" or an empty text gives medium.
    return SidebarThumbnailQuality::medium;
}

int jpegQuality(SidebarThumbnailQuality quality)
{
    switch (quality) {
    case SidebarThumbnailQuality::low:
        return 50;
    case SidebarThumbnailQuality::high:
        return 90;
    case SidebarThumbnailQuality::medium:
        break;
    }
    return 75;
}

qint64 wholeSecondsSince1970(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    // Integer division truncates toward zero, also for times before 1970.
    return time.toMSecsSinceEpoch() / 1000;
}

} // namespace quorvane
