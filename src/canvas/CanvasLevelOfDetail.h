#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <bit>
#include <optional>
#include <vector>

namespace quorvane {

// Which image a canvas card shows: the 64-, 256- or 512-pixel thumbnail or
// the card's top level (0, the full cropped image; 1024 for videos), chosen
// with hysteresis from the card's width on screen.
namespace CanvasLevelOfDetail {

// The micro pictures (16 and 8 pixels, from the store of them): what a card
// far too small on screen for the 64-pixel image shows, taken at once.
inline constexpr int micro = 16;
inline constexpr int microSmall = 8;
inline constexpr int tiny = 64;
inline constexpr int small = 256;
inline constexpr int medium = 512;
inline constexpr int fullImage = 0;
inline constexpr int videoTop = 1024;
// A view without a width is taken to be this wide.
inline constexpr double fallbackViewWidth = 1920.0;
// Off-screen 64-pixel pre-loads: new per synchronisation, and in flight.
inline constexpr int warmupPerSync = 24;
inline constexpr int warmupInFlightLimit = 96;

int topLevel(bool isVideo);
// The card's unrotated width on screen as a percentage of the view's width.
double coverage(double scale, double cardWidth, double viewWidth);
// The level to show next, given the one shown now (none: nothing yet).
int targetLevel(std::optional<int> current, double coverage, int top);
// Whether a card showing nothing yet gets the 64-pixel image from memory
// at once while its target loads.
bool wantsImmediateFallback(std::optional<int> current, int target);

// The micro picture a card whose longer side covers `pixels` on screen
// shows: the 8-pixel one under 6 pixels (once shown, under 8), the 16-pixel
// one under 12 (once shown, under 16); none above.
std::optional<int> microLevel(std::optional<int> current, double pixels);
// The micro and 64-pixel levels are what every card may hold; the off-screen
// budget covers only the levels above them.
bool isSmallLevel(std::optional<int> level);

// The card state an image was made from: update time (ms), crop, mirroring
// and grayscale. Every card of a large board keeps a few: plain values, no
// text. A default one is of no state and equals only another default one.
struct Signature {
    qint64 updatedMs = 0;
    std::array<float, 4> crop{}; // unit fractions: far finer than a crop can be set
    quint8 flags = 0;

    bool isSet() const { return flags & setFlag; }
    void clear() { *this = Signature(); }
    // Bit for bit, so that a NaN crop matches itself.
    friend bool operator==(const Signature& a, const Signature& b)
    {
        return a.updatedMs == b.updatedMs && a.flags == b.flags
            && std::bit_cast<std::array<quint32, 4>>(a.crop) == std::bit_cast<std::array<quint32, 4>>(b.crop);
    }

    static constexpr quint8 setFlag = 1;
};
Signature signature(const QDateTime& updatedAt, double cropX, double cropY, double cropWidth, double cropHeight,
                    bool flipX, bool flipY, bool grayscale);

// How a card is drawn at its size on screen: a mean-colour dot under 3
// pixels, a small copy without smoothing under 32 pixels (under 64 from the
// 64-pixel image), else the level image (smoothed).
enum class DrawTier { meanColor, mip, image };
inline constexpr double meanColorBelow = 3.0;
DrawTier drawTier(double longerSideOnScreen, int level);

// The byte budget of off-screen images: what to drop back to the 64-pixel
// image, least recently seen first, until the images held above that level
// by cards off screen fit within `budget`.
struct BudgetEntry {
    QUuid id;
    qint64 bytes = 0;      // of the image held above the 64-pixel level
    quint64 lastSeen = 0;  // frame stamp when last visible
    bool visible = false;
};
std::vector<QUuid> evictions(std::vector<BudgetEntry> entries, qint64 budget);

} // namespace CanvasLevelOfDetail
} // namespace quorvane
