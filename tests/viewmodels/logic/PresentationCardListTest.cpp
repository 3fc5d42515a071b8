/*
 * Checks which cards a folder's presentation takes and in what order. The fixture builds a small
 * folder tree before each test; card() files cards in it, and presented() runs the listing over
 * them and turns the resulting IDs into names.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/presentation/PresentationCardList.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::CardFields;
using test::makeCard;
using test::makeFolder;

class PresentationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 1 > 2 > 3, and 4 elsewhere.
        caches = FolderTree::buildFolderCaches({makeFolder(1), makeFolder(2, 1), makeFolder(3, 2), makeFolder(4)});
    }

    // The card is stored in the fixture as well as returned. Both share one object, so a change
    // made through the returned pointer, such as trashing it, is seen by presented().
    std::shared_ptr<QorCard> card(const QString& name, qint64 folder, CardType type = CardType::image,
                                  bool pinned = false)
    {
        CardFields fields;
        fields.type = type;
        fields.name = name;
        fields.folder = folder;
        fields.pinned = pinned;
        auto made = makeCard(fields);
        cards.push_back(made);
        return made;
    }

    QStringList presented(qint64 folder, const SidebarSortContext& context = {}) const
    {
        QStringList names;
        // The outer loop follows the returned IDs, so the names keep the presentation order, not
        // the order in which the cards were added.
        for (const QUuid& id : PresentationCardList::presentationImageCardIDs(folder, cards,
                                                                              caches.folderChildrenLookup, context)) {
            for (const auto& c : cards) {
                if (c->id() == id)
                    names << c->name();
            }
        }
        return names;
    }

    FolderTree::FolderCaches caches;
    std::vector<std::shared_ptr<QorCard>> cards;
};

TEST_F(PresentationTest, OnlyImagesOfTheWholeSubtreeUntrashed)
{
    card("text", 1, CardType::text);
    card("video", 1, CardType::video);
    card("palette", 1, CardType::palette);
    EXPECT_TRUE(presented(1).isEmpty());

    card("deep image", 3);
    card("elsewhere", 4);
    card("trashed image", 2)->setTrashedAt(test::at(1));
    auto odd = card("odd kind", 1);
    odd->setTypeString(QStringLiteral("Image"));
    EXPECT_EQ(presented(1), QStringList{"deep image"});
    EXPECT_EQ(presented(3), QStringList{"deep image"});
    EXPECT_TRUE(presented(99).isEmpty());
}

TEST_F(PresentationTest, PinnedFirstThenTheSidebarSort)
{
    card("b", 1);
    card("d pinned", 2, CardType::image, true);
    card("a", 3);
    card("c pinned", 1, CardType::image, true);
    SidebarSortContext context;
    context.explorerTarget = ExplorerTarget::trash(); // the sidebar's view does not matter
    context.field = SidebarSortField::name;
    context.direction = SidebarSortDirection::descending;
    // Pinned cards form the first block, and each block is sorted by descending name on its own.
    // Cards from folders 1, 2 and 3 mix freely, so the folder plays no part in the order.
    EXPECT_EQ(presented(1, context), (QStringList{"d pinned", "c pinned", "b", "a"}));
}

TEST_F(PresentationTest, AnUnknownFolderTakesCardsFiledUnderThatNumber)
{
    card("orphan", 42);
    // Folder 42 is not in the caches, so its cards are found only if the requested number itself
    // is matched along with its descendants.
    EXPECT_EQ(presented(42), QStringList{"orphan"});
}

} // namespace
} // namespace quorvane
