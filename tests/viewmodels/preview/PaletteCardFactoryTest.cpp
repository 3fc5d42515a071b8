/*
 * Checks that a palette card made from a list of colours gets its type, size and file name without
 * belonging to a model context.
 */
#include "models/QorCard.h"
#include "viewmodels/preview/PaletteCardFactory.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(PaletteCardFactoryTest, NamesTheCardAfterItsFirstColourAndCount)
{
    struct Case {
        QStringList hexes;
        QString name;
    };
    // The name takes the first colour without its hash sign. The count is added from two colours
    // up, so one colour gives no count and an empty list leaves the bare word.
    const Case cases[] = {
        {{QStringLiteral("#3366CC"), QStringLiteral("#FF0000"), QStringLiteral("#00FF00")},
         QStringLiteral("Palette_3366CC_3colors.palette")},
        {{QStringLiteral("#ABCDEF")}, QStringLiteral("Palette_ABCDEF.palette")},
        {{}, QStringLiteral("Palette.palette")},
    };
    for (const Case& c : cases) {
        const auto card = PaletteCardFactory::makePaletteCard(c.hexes);
        EXPECT_EQ(card->type(), CardType::palette);
        EXPECT_EQ(card->sourceFileName(), c.name);
        EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("PALETTE"));
        EXPECT_DOUBLE_EQ(card->width(), 180);
        EXPECT_DOUBLE_EQ(card->originalHeight(), 180);
        EXPECT_FALSE(card->modelContext());
    }
}
