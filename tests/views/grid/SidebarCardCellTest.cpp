/*
 * Checks the helpers behind a sidebar card cell, then paints whole cells into an image and reads
 * single pixels back. The text and button tests fill in a QorCard; where geometry or state
 * matters, an Input points at that card, so a later change to the card reaches the next call
 * without rebuilding the Input. paintedCell joins the cell drawing test to SidebarCardCell::paint.
 * Two tables cover where a file extension is taken from and the sizes at which the empty state
 * gains its parts.
 */
#include "views/grid/SidebarCardCell.h"

#include "models/QorCard.h"
#include "views/cards/CardContentPainter.h"
#include "views/cards/CardSnapshot.h"

#include <QPainter>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// An empty name or path means its setter is not called, while the extension is stored even when it
// is empty or a blank.
struct ExtensionCase {
    const char* extension;
    const char* name;
    const char* path;
    const char* shown; // "" for no line
};

class CellExtensionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(CellExtensionTest, ResolvesStoredThenNameThenPath)
{
    const ExtensionCase& c = GetParam();
    QorCard card;
    card.setSourceFileExtension(QString::fromLatin1(c.extension));
    if (*c.name)
        card.setSourceFileName(QString::fromLatin1(c.name));
    if (*c.path)
        card.setSourceFilePath(QString::fromLatin1(c.path));
    const auto info = SidebarCardCell::infoText(card, true, SidebarCardInfoField::fileExtension);
    if (*c.shown)
        EXPECT_EQ(info, std::optional<QString>(QString::fromLatin1(c.shown)));
    else
        EXPECT_FALSE(info.has_value());
}

// The second row stores a lone space, which counts as no extension, so "clip.MOV" gives "mov" in
// lower case. The last row has its dot in the folder "/m.d", which must not be taken for an
// extension.
INSTANTIATE_TEST_SUITE_P(Table, CellExtensionTest,
                         ::testing::Values(ExtensionCase{"PNG", "", "", "png"}, ExtensionCase{" ", "clip.MOV", "", "mov"},
                                           ExtensionCase{"", "noext", "/m/a.WebP", "webp"},
                                           ExtensionCase{"", "noext", "/m.d/file", ""}));

TEST(SidebarCardCellTest, DatesAndMissingValues)
{
    QorCard card;
    // Building the time in the system's zone lets the expected text repeat the same clock digits,
    // 09:07, wherever the test runs.
    const QDateTime imported(QDate(2025, 3, 5), QTime(9, 7), QTimeZone::systemTimeZone());
    card.setCreatedAt(imported);
    EXPECT_EQ(SidebarCardCell::infoText(card, true, SidebarCardInfoField::importedDate),
              std::optional<QString>(QStringLiteral("2025.03.05 09:07")));
    // The time set above is the imported one; the created field shows a dash instead of borrowing
    // it.
    EXPECT_EQ(SidebarCardCell::infoText(card, true, SidebarCardInfoField::createdDate),
              std::optional<QString>(QStringLiteral("-")));
    EXPECT_EQ(SidebarCardCell::infoText(card, true, SidebarCardInfoField::dimensions),
              std::optional<QString>(QStringLiteral("-")));
    EXPECT_EQ(SidebarCardCell::infoText(card, true, SidebarCardInfoField::fileSize),
              std::optional<QString>(QStringLiteral("0 bytes")));
    // With the second argument false there is no text at all, not even "0 bytes".
    EXPECT_FALSE(SidebarCardCell::infoText(card, false, SidebarCardInfoField::fileSize).has_value());
}

TEST(SidebarCardCellTest, DeleteButtonNeedsHoverPermissionAndNoSkeleton)
{
    QorCard card;
    const QRectF tile(0, 0, 170, 120);
    SidebarCardCell::Input input;
    input.card = &card;
    input.showDeleteButton = true;
    EXPECT_FALSE(SidebarCardCell::deleteButtonRect(tile, input));
    input.isHovered = true;
    const auto rect = SidebarCardCell::deleteButtonRect(tile, input);
    ASSERT_TRUE(rect);
    // The tile is 170 wide, so a right edge of 166 means an inset of 4, the same as at the top.
    EXPECT_NEAR(rect->right(), 166, 1e-9);
    EXPECT_NEAR(rect->top(), 4, 1e-9);
    input.showsSkeleton = true;
    EXPECT_FALSE(SidebarCardCell::deleteButtonRect(tile, input));
    // Hover stays on and the skeleton goes off again, which leaves the missing permission as the
    // reason for no button.
    input.showsSkeleton = false;
    input.showDeleteButton = false;
    EXPECT_FALSE(SidebarCardCell::deleteButtonRect(tile, input));
}

TEST(SidebarCardCellTest, LinkButtonSitsAtTheTopCentreBesideThePin)
{
    QorCard card;
    SidebarCardCell::Input input;
    input.card = &card;
    const QRectF tile(0, 0, 200, 150);
    EXPECT_FALSE(SidebarCardCell::linkButtonRect(tile, input));
    card.setCapturedPageURLString(QStringLiteral("https://example.org"));
    const auto alone = SidebarCardCell::linkButtonRect(tile, input);
    ASSERT_TRUE(alone);
    EXPECT_NEAR(alone->center().x(), 100, 1e-9);
    card.setIsPinned(true);
    // The pin pushes the button to the right of 100, the middle of the tile; the direction is
    // checked, not the distance.
    const auto withPin = SidebarCardCell::linkButtonRect(tile, input);
    EXPECT_GT(withPin->center().x(), alone->center().x());
}

// The tile starts at 0,0 and fills the image, so tile and pixel coordinates are the same. The fill
// comes first because a new QImage holds undefined pixels.
QImage paintedCell(const SidebarCardCell::Input& input, QSize size = QSize(170, 120))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    SidebarCardCell::paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), input, nullptr);
    return image;
}

TEST(SidebarCardCellTest, CompactCellHasNoOverlayAndGreyPicturesKeepColourfulBorders)
{
    auto card = QorCard::create(CardType::image, {});
    card->setWidth(170);
    card->setHeight(120);
    card->setName(QStringLiteral("Name"));
    const CardSnapshot snap = CardSnapshot::from(*card, false);
    SidebarCardCell::Input input;
    input.card = card.get();
    input.snapshot = &snap;
    // Scaled five times, 34 by 24 is exactly 170 by 120, so the picture has the tile's shape and a
    // point inside the border reads plain red unless something is drawn over it.
    QImage red(34, 24, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    input.picture = red;
    input.showName = true;
    input.accent = QColor(0, 122, 255);
    input.windowBackground = QColor(40, 40, 40);
    input.isSelected = true;

    const QImage full = paintedCell(input);
    EXPECT_NE(full.pixelColor(85, 113), QColor(Qt::red)); // the overlay band
    input.isCompact = true;
    const QImage compact = paintedCell(input);
    // The same point, 7 above the bottom edge, shows the bare picture although showName is still
    // on.
    EXPECT_EQ(compact.pixelColor(85, 113), QColor(Qt::red));

    card->setIsGrayscale(true);
    const QImage grey = paintedCell(input);
    const QColor centre = grey.pixelColor(85, 60);
    // Plain red would give 255 against 0 here, so equal channels show that the colour is gone.
    EXPECT_EQ(centre.red(), centre.green());
    EXPECT_EQ(grey.pixelColor(85, 1), QColor(0, 122, 255)); // border keeps the accent
}

TEST(SidebarCardCellTest, GrayscaleKeepsAlpha)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 128));
    image.setPixelColor(1, 0, QColor(0, 0, 255, 255));
    const QImage grey = CardContentPainter::grayscaleKeepingAlpha(image);
    EXPECT_EQ(grey.pixelColor(0, 0).alpha(), 128);
    EXPECT_EQ(grey.pixelColor(1, 0).red(), grey.pixelColor(1, 0).blue());
}

struct EmptyCase {
    double width;
    double height;
    bool title;
    bool hint;
};

class EmptyStateTest : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyStateTest, PartsAppearWithRoom)
{
    const auto parts = SidebarEmptyState::partsFor(QSizeF(GetParam().width, GetParam().height));
    EXPECT_EQ(parts.title, GetParam().title);
    EXPECT_EQ(parts.hint, GetParam().hint);
}

// The title is missing at width 70 and present at 80. The hint needs room both ways: 80 by 400 and
// 400 by 90 lack it, 91 by 91 has it.
INSTANTIATE_TEST_SUITE_P(Table, EmptyStateTest,
                         ::testing::Values(EmptyCase{70, 400, false, false}, EmptyCase{80, 400, true, false},
                                           EmptyCase{91, 91, true, true}, EmptyCase{400, 90, true, false}));

TEST(CardBackgroundTest, ClearAndUnreadableFallBack)
{
    QorCard card;
    EXPECT_FALSE(CardContentPainter::cardBackgroundColor(&card, nullptr));
    card.setBackgroundColorHex(QStringLiteral("__clear__"));
    EXPECT_FALSE(CardContentPainter::cardBackgroundColor(&card, nullptr));
    card.setBackgroundColorHex(QStringLiteral("nothex"));
    EXPECT_FALSE(CardContentPainter::cardBackgroundColor(&card, nullptr));
    card.setBackgroundColorHex(QStringLiteral("#FF8000"));
    EXPECT_EQ(CardContentPainter::cardBackgroundColor(&card, nullptr), std::optional<QColor>(QColor(255, 128, 0)));
    QorCard bare;
    CardSnapshot snap;
    // The bare card has no colour of its own, so the snapshot's is used, and its digits are read
    // without a leading #.
    snap.backgroundColorHex = QStringLiteral("00FF00");
    EXPECT_EQ(CardContentPainter::cardBackgroundColor(&bare, &snap), std::optional<QColor>(QColor(0, 255, 0)));
}

} // namespace
