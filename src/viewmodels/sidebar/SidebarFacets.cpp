/*
 * Derives the values a card is filtered and counted by, and keeps the sidebar's counts in step
 * with the cards. A card first becomes a snapshot, which is then applied to the counts with +1 or
 * -1, so a changed card is handled by taking its old snapshot out and putting the new one in. A
 * full rebuild and a single-card update share these two steps. The state held here is tables built
 * once and small per-thread caches.
 */
#include "viewmodels/sidebar/SidebarFacets.h"

#include "models/QorCard.h"
#include "models/SidebarVocabulary.h"

#include <algorithm>

#include <cmath>

namespace quorvane::SidebarFacets {

const std::array<AspectRatioBucket, 13>& standardAspectRatioBuckets()
{
    static const std::array<AspectRatioBucket, 13> buckets = {{
        {u"9:21", 9.0 / 21.0},
        {u"9:16", 9.0 / 16.0},
        {u"10:16", 10.0 / 16.0},
        {u"2:3", 2.0 / 3.0},
        {u"3:4", 3.0 / 4.0},
        {u"4:5", 4.0 / 5.0},
        {u"1:1", 1.0},
        {u"5:4", 5.0 / 4.0},
        {u"4:3", 4.0 / 3.0},
        {u"3:2", 3.0 / 2.0},
        {u"16:10", 16.0 / 10.0},
        {u"16:9", 16.0 / 9.0},
        {u"21:9", 21.0 / 9.0},
    }};
    return buckets;
}

std::optional<QString> aspectRatioKey(qint64 pixelWidth, qint64 pixelHeight)
{
    if (pixelWidth < 1 || pixelHeight < 1)
        return std::nullopt;
    // The key texts are made once and shared: facets are counted for every
    // card of the board.
    static const std::array<QString, 13> keys = [] {
        std::array<QString, 13> made;
        // `keys[i]` belongs to `buckets[i]`, so the index found below serves both arrays.
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = QString::fromUtf16(standardAspectRatioBuckets()[i].key);
        return made;
    }();
    const double ratio = double(pixelWidth) / double(pixelHeight);
    const auto& buckets = standardAspectRatioBuckets();
    size_t best = 0;
    // The distance is relative to the bucket's ratio, so the tolerance means the same for narrow
    // and wide pictures. 1200 by 1000 gives 1.2, which is 0.05 / 1.25 = 0.04 from 5:4 and gets
    // that key; 3000 by 1000 gives 3.0, about 0.29 from 21:9, and gets the other key.
    double bestDistance = std::abs(ratio - buckets[0].ratio) / buckets[0].ratio;
    for (size_t i = 1; i < buckets.size(); ++i) {
        const double distance = std::abs(ratio - buckets[i].ratio) / buckets[i].ratio;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (bestDistance <= aspectRatioTolerance)
        return keys[best];
    return kOtherAspectRatioKey;
}

std::optional<QString> aspectRatioKey(const QorCard& card)
{
    // A board holds a few picture sizes many times over: the keys of the
    // last few are kept (per thread: the function is free to call anywhere).
    struct Kept {
        // An unused entry can match only a card stored as -1 by -1, and its missing key is the
        // right answer for that size too.
        qint64 width = -1;
        qint64 height = -1;
        std::optional<QString> key;
    };
    thread_local std::array<Kept, 8> kept;
    thread_local size_t next = 0;
    const qint64 width = card.sourcePixelWidth();
    const qint64 height = card.sourcePixelHeight();
    for (const Kept& size : kept) {
        if (size.width == width && size.height == height)
            return size.key;
    }
    Kept& made = kept[next];
    // Entries are replaced in turn: the ninth different size overwrites the first, and a size
    // found above does not move the turn.
    next = (next + 1) % kept.size();
    made = Kept{width, height, aspectRatioKey(width, height)};
    return made.key;
}

bool hasStoredValue(const std::optional<QString>& text)
{
    return text && !QStringView(*text).trimmed().isEmpty();
}

std::optional<qint64> dimensionsArea(const QorCard& card)
{
    const qint64 width = card.sourcePixelWidth();
    const qint64 height = card.sourcePixelHeight();
    if (width < 1 || height < 1)
        return std::nullopt;
    qint64 area = 0;
    // The builtin returns true when the product does not fit. 4294967296 by 4294967296 would be
    // 2^64, so the largest qint64 is returned and such a picture still ranks as the biggest.
    if (__builtin_mul_overflow(width, height, &area))
        return std::numeric_limits<qint64>::max();
    return area;
}

namespace {

std::optional<QString> foldedFileType(const QString& sourceFileExtension)
{
    QStringView trimmed = QStringView(sourceFileExtension).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Dots are stripped after the blanks, so " .JPG. " becomes "jpg". A text of dots alone has
    // passed the check above and ends as an empty text, not as none.
    while (trimmed.startsWith(QLatin1Char('.')))
        trimmed = trimmed.mid(1);
    while (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    return trimmed.toString().toLower();
}

} // namespace

std::optional<QString> fileType(const QString& sourceFileExtension)
{
    if (sourceFileExtension.isEmpty())
        return std::nullopt;
    // A board holds a handful of extensions: the last few are kept folded
    // rather than folded again for every card.
    struct Kept {
        QString extension;
        std::optional<QString> type;
    };
    thread_local std::array<Kept, 8> kept;
    thread_local size_t next = 0;
    for (const Kept& known : kept) {
        if (known.extension == sourceFileExtension)
            return known.type;
    }
    Kept& made = kept[next];
    next = (next + 1) % kept.size();
    // A copy of its own: a text from a load shares a block with others.
    made = Kept{QString(sourceFileExtension.constData(), sourceFileExtension.size()),
                foldedFileType(sourceFileExtension)};
    return made.type;
}

bool hasWebAddress(const QorCard& card)
{
    return hasStoredValue(card.sourceURLString()) || hasStoredValue(card.capturedPageURLString());
}

bool hasNote(const QorCard& card)
{
    return !QStringView(card.note()).trimmed().isEmpty();
}

SidebarFilterFacetSnapshot sidebarFilterFacetSnapshot(const QorCard& card)
{
    SidebarFilterFacetSnapshot snapshot;
    snapshot.aspectRatioKey = aspectRatioKey(card);
    snapshot.fileType = fileType(card.sourceFileExtension());
    // Sizes of 0 or less stay unset, so they add no key to the counts.
    if (card.sourcePixelWidth() > 0)
        snapshot.width = card.sourcePixelWidth();
    if (card.sourcePixelHeight() > 0)
        snapshot.height = card.sourcePixelHeight();
    if (card.sourceFileSizeBytes() > 0)
        snapshot.fileSizeBytes = card.sourceFileSizeBytes();
    snapshot.hasNote = hasNote(card);
    snapshot.hasURL = hasWebAddress(card);
    return snapshot;
}

namespace {

void adjustCounter(int& counter, int delta)
{
    // The sum is made in 64 bits before clamping, so neither end wraps: 0 with -1 stays 0, and the
    // largest int with +1 stays as it is.
    counter = static_cast<int>(std::clamp<qint64>(qint64(counter) + delta, 0, std::numeric_limits<int>::max()));
}

} // namespace

void applyFacetContribution(const SidebarFilterFacetSnapshot& snapshot, SidebarFilterFacets& facets, int delta)
{
    adjustFacetCount(facets.aspectRatioCounts, snapshot.aspectRatioKey, delta);
    adjustFacetCount(facets.fileTypeCounts, snapshot.fileType, delta);
    adjustFacetCount(facets.widthCounts, snapshot.width, delta);
    adjustFacetCount(facets.heightCounts, snapshot.height, delta);
    adjustFacetCount(facets.fileSizeCounts, snapshot.fileSizeBytes, delta);
    // A snapshot goes into one counter of each pair, so the one taken out must hold the same flags
    // as the one put in earlier.
    adjustCounter(snapshot.hasNote ? facets.notePresentCount : facets.noteEmptyCount, delta);
    adjustCounter(snapshot.hasURL ? facets.urlPresentCount : facets.urlEmptyCount, delta);
}

SidebarFilterFacets rebuiltSidebarFilterFacets(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    SidebarFilterFacets facets;
    for (const auto& card : cards) {
        if (card && !card->trashedAt())
            applyFacetContribution(sidebarFilterFacetSnapshot(*card), facets, +1);
    }
    return facets;
}

SidebarFilterFacets addingCard(SidebarFilterFacets facets, const QorCard& card)
{
    if (!card.trashedAt())
        applyFacetContribution(sidebarFilterFacetSnapshot(card), facets, +1);
    return facets;
}

SidebarFilterFacets replacingCard(SidebarFilterFacets facets, const QorCard& card,
                                  const SidebarFilterFacetSnapshot& before)
{
    if (card.trashedAt())
        return facets;
    // `before` must be what was counted for this card. A card that gained a note moves one from
    // `noteEmptyCount` to `notePresentCount`, while an unchanged width loses one and gets it back.
    applyFacetContribution(before, facets, -1);
    applyFacetContribution(sidebarFilterFacetSnapshot(card), facets, +1);
    return facets;
}

} // namespace quorvane::SidebarFacets
