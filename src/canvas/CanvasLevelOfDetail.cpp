/*
 * Decides how much image detail a card deserves and which images to give up when memory runs
 * short. coverage turns zoom and card width into a percentage of the view, and targetLevel turns
 * that and the current level into the next one, with a dead band so that small zoom changes do not
 * flip levels. Separate pixel limits choose the micro levels and the way an image is drawn.
 */
#include "canvas/CanvasLevelOfDetail.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::CanvasLevelOfDetail {

namespace {

// Break points (percent of the view width) with 8 % hysteresis each way,
// computed in double precision as the thresholds are compared.
const double up5 = 5.0 * 1.08;
// With 16.2 up and 13.8 down, a card at 15 percent keeps whichever of small and medium it already
// has.
const double up15 = 15.0 * 1.08;
const double up40 = 40.0 * 1.08;
const double down5 = 5.0 * 0.92;
const double down15 = 15.0 * 0.92;
const double down40 = 40.0 * 0.92;

int fromNothing(double c, int top)
{
    if (c > up40)
        return top;
    if (c > up15)
        return medium;
    if (c > up5)
        return small;
    return tiny;
}

} // namespace

int topLevel(bool isVideo)
{
    return isVideo ? videoTop : fullImage;
}

double coverage(double scale, double cardWidth, double viewWidth)
{
    // At scale 0.5 a card 400 wide in a view 1000 wide covers 20 percent. The floor of 0.001 also
    // stands in for a scale that is not finite.
    const double s = std::isfinite(scale) ? std::max(scale, 0.001) : 0.001;
    const double w = viewWidth > 0 ? viewWidth : fallbackViewWidth;
    const double width = std::isfinite(cardWidth) ? cardWidth : 0.0;
    return s * width / w * 100.0;
}

int targetLevel(std::optional<int> current, double c, int top)
{
    if (!current || *current == tiny)
        return fromNothing(c, top);
    if (*current == small) {
        if (c > up40)
            return top;
        if (c > up15)
            return medium;
        if (c < down5)
            return tiny;
        return small;
    }
    // Going down takes one level per call: at 2 percent a medium card turns small, and tiny on the
    // next call. Going up can skip levels.
    if (*current == medium) {
        if (c > up40)
            return top;
        if (c < down15)
            return small;
        return medium;
    }
    if (*current == top)
        return c < down40 ? medium : top;
    // The other kind's top level: plain break points.
    if (c > 40)
        return top;
    if (c > 15)
        return medium;
    if (c > 5)
        return small;
    return tiny;
}

bool wantsImmediateFallback(std::optional<int> current, int target)
{
    return !current && target != tiny && target != fullImage;
}

std::optional<int> microLevel(std::optional<int> current, double pixels)
{
    // The limit is wider for the level already held: at 7 pixels a microSmall card stays so, while
    // another becomes micro. An empty level equals neither.
    if (pixels < (current == microSmall ? 8.0 : 6.0))
        return microSmall;
    if (pixels < (current == micro ? 16.0 : 12.0))
        return micro;
    return std::nullopt;
}

bool isSmallLevel(std::optional<int> level)
{
    return level == tiny || level == micro || level == microSmall;
}

Signature signature(const QDateTime& updatedAt, double cropX, double cropY, double cropWidth, double cropHeight,
                    bool flipX, bool flipY, bool grayscale)
{
    Signature made;
    made.updatedMs = updatedAt.isValid() ? updatedAt.toMSecsSinceEpoch() : 0;
    made.crop = {float(cropX), float(cropY), float(cropWidth), float(cropHeight)};
    made.flags = quint8(Signature::setFlag | (flipX ? 2 : 0) | (flipY ? 4 : 0) | (grayscale ? 8 : 0));
    return made;
}

DrawTier drawTier(double longerSideOnScreen, int level)
{
    // Negated so that a NaN size also ends in the mean colour.
    if (!(longerSideOnScreen >= meanColorBelow))
        return DrawTier::meanColor;
    if (longerSideOnScreen < 32.0 || (level == tiny && longerSideOnScreen < double(tiny)))
        return DrawTier::mip;
    return DrawTier::image;
}

std::vector<QUuid> evictions(std::vector<BudgetEntry> entries, qint64 budget)
{
    // Visible cards neither count towards the budget nor get evicted. With a budget of 100 and
    // offscreen cards of 60, 30 and 50 bytes, oldest first, dropping the 60 leaves 80 and stops.
    qint64 held = 0;
    std::vector<BudgetEntry> offscreen;
    for (const auto& entry : entries) {
        if (!entry.visible) {
            held += entry.bytes;
            offscreen.push_back(entry);
        }
    }
    std::vector<QUuid> out;
    if (held <= budget)
        return out;
    std::stable_sort(offscreen.begin(), offscreen.end(),
                     [](const BudgetEntry& a, const BudgetEntry& b) { return a.lastSeen < b.lastSeen; });
    for (const auto& entry : offscreen) {
        if (held <= budget)
            break;
        // Dropping an entry without bytes would free nothing.
        if (entry.bytes <= 0)
            continue;
        held -= entry.bytes;
        out.push_back(entry.id);
    }
    return out;
}

} // namespace quorvane::CanvasLevelOfDetail
