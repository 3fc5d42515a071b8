/*
 * Copies what card views need from a QorCard into a plain value, so that painting can work without
 * asking the card for each detail. Besides copying, it derives whether the image is animated,
 * which size counts, the two proportions and whether the text is Markdown. A snapshot does not
 * follow later changes to the card; a new one has to be taken.
 */
#include "views/cards/CardSnapshot.h"

#include "media/textpreview/TextPreviewCache.h"
#include "models/QorCard.h"
#include "views/cards/SidebarMasonryLayout.h"

#include <cmath>

namespace quorvane {

namespace {

// The comparison is case-sensitive, so callers pass lower-case text and suffixes.
bool endsWithAny(const QString& text, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        if (text.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

// Turns NaN and infinity into 0, which the size checks below treat as missing.
double finiteSide(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

CardSnapshot CardSnapshot::from(const QorCard& card, bool isCompact)
{
    CardSnapshot snap;
    const QString name = card.sourceFileName().value_or(QString()).toLower();
    const QString path = card.sourceFilePath().value_or(QString()).toLower();

    snap.id = card.id();
    snap.type = card.type();
    // Needs both the card's own flag and a .gif or .webp ending on the name or the path; the flag
    // alone is not enough.
    snap.isAnimatedImage = card.isAnimatedImage()
        && (endsWithAny(name, {".gif", ".webp"}) || endsWithAny(path, {".gif", ".webp"}));

    const double width = finiteSide(card.width());
    const double height = finiteSide(card.height());
    if (snap.type == CardType::video || snap.isAnimatedImage) {
        const double originalWidth = finiteSide(card.originalWidth());
        const double originalHeight = finiteSide(card.originalHeight());
        // Each side falls back by itself, so a card with only an original width takes its height
        // from the current size.
        snap.width = originalWidth > 0 ? originalWidth : width;
        snap.height = originalHeight > 0 ? originalHeight : height;
    } else {
        snap.width = width;
        snap.height = height;
    }
    // A height of 0 divides by 1 instead: 1920 x 1080 gives about 1.78, while 0 x 0 gives 0, which
    // CardContentPainter::fitted treats as square.
    snap.aspectRatio = snap.width / (snap.height > 0 ? snap.height : 1.0);
    snap.clampedRatio = SidebarMasonryLayout::verticalAspectRatio(card, isCompact);
    // Only a text card without a file name is judged by its content. With a name, the ending alone
    // decides, so "notes.txt" is not Markdown whatever it contains.
    if (snap.type == CardType::text && !card.sourceFileName()) {
        // The rule the grid's text pictures follow, so tile and preview agree.
        const std::optional<QString> text = TextPreviewCache::previewText(card.content());
        // Content that yields no preview text counts as not Markdown.
        snap.isMarkdown = text && TextPreviewCache::isMarkdown(*text, std::nullopt);
    } else {
        snap.isMarkdown = endsWithAny(name, {".md", ".markdown"});
    }

    snap.isFlippedHorizontal = card.isFlippedHorizontal();
    snap.isFlippedVertical = card.isFlippedVertical();
    snap.isGrayscale = card.isGrayscale();
    snap.backgroundColorHex = card.backgroundColorHex();
    snap.sourceFileName = card.sourceFileName();
    snap.rotation = card.rotation();
    snap.createdAt = card.createdAt();
    snap.updatedAt = card.updatedAt();
    snap.paletteColors = card.paletteColors();
    return snap;
}

} // namespace quorvane
