/*
 * Checks two decisions taken when cards enter the sidebar: which order index each card gets, and
 * whether the board is saved at once. Indices come from the place in the given list. The save
 * rules look at the kind text of the cards and at whether their files are on disk, so the fixture
 * makes real files in a temporary folder.
 */
#include "support/TempDir.h"
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using CardList = std::vector<std::shared_ptr<QorCard>>;

// The cards start with the same index 7, so old values can't help: position alone decides. The new
// card gets 2, and the cards after it move to 3 and 4.
TEST(SidebarInsertionOrder, ADropBetweenTheSecondAndThirdCardTakesIndexTwo)
{
    CardList ordered = {test::namedCard("a"), test::namedCard("b"), test::namedCard("c"), test::namedCard("d")};
    for (const auto& card : ordered)
        card->setOrderIndex(7);
    const auto dropped = test::namedCard("new");
    ordered.insert(ordered.begin() + 2, dropped);
    SidebarInsertionOrder::assignOrderIndices(ordered);
    EXPECT_EQ(dropped->orderIndex(), 2);
    for (size_t i = 0; i < ordered.size(); ++i)
        EXPECT_EQ(ordered[i]->orderIndex(), qint64(i));
}

class SaveRuleTest : public test::TempDirTest {
public:
    // The kind text is set apart from the card type, which stays image, so a case can give any
    // text. The counter makes a new path for each card; without it, a card meant to have no file
    // could find one written for another.
    std::shared_ptr<QorCard> media(const QString& kind, bool fileExists)
    {
        auto card = QorCard::create(CardType::image, QByteArray());
        card->setTypeString(kind);
        const QString file = path(QStringLiteral("media-%1").arg(++m_count));
        if (fileExists) {
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("x");
        }
        card->setSourceFilePath(file);
        return card;
    }

    std::shared_ptr<QorCard> text() { return QorCard::create(CardType::text, QByteArray("t")); }

private:
    int m_count = 0;
};

// The cards are made by a function, not stored, because their files must be written in the
// temporary folder of the running test.
struct SaveCase {
    const char* label;
    std::function<CardList(SaveRuleTest&)> cards;
    bool sidebarDropSavesNow;
    bool importSavesNow;
};

// A sidebar drop saves at once for the image beside a text card, while an import does not. With
// three media files both do.
TEST_F(SaveRuleTest, ImmediateSaveRules)
{
    const std::vector<SaveCase> cases = {
        {"empty", [](SaveRuleTest&) { return CardList{}; }, false, false},
        {"image with file and a text card",
         [](SaveRuleTest& t) { return CardList{t.media("image", true), t.text()}; }, true, false},
        {"two text cards", [](SaveRuleTest& t) { return CardList{t.text(), t.text()}; }, false, false},
        {"two images and a video with files",
         [](SaveRuleTest& t) {
             return CardList{t.media("image", true), t.media("image", true), t.media("video", true)};
         },
         true, true},
        {"image whose file is gone", [](SaveRuleTest& t) { return CardList{t.media("image", false)}; }, false, false},
        {"palette with a file", [](SaveRuleTest& t) { return CardList{t.media("palette", true)}; }, false, false},
        {"kind text is case-sensitive", [](SaveRuleTest& t) { return CardList{t.media("Image", true)}; }, false,
         false},
    };
    for (const auto& c : cases) {
        const CardList cards = c.cards(*this);
        EXPECT_EQ(SidebarInsertionOrder::shouldSaveSidebarDropImmediately(cards), c.sidebarDropSavesNow) << c.label;
        EXPECT_EQ(SidebarInsertionOrder::shouldPersistImmediately(cards), c.importSavesNow) << c.label;
    }

    // A path that exists is not enough: a folder is no media file, and neither is an empty path.
    auto folderPath = QorCard::create(CardType::image, QByteArray());
    folderPath->setSourceFilePath(path());
    EXPECT_FALSE(SidebarInsertionOrder::hasMediaFileOnDisk(*folderPath));
    folderPath->setSourceFilePath(QString());
    EXPECT_FALSE(SidebarInsertionOrder::hasMediaFileOnDisk(*folderPath));
}

} // namespace
} // namespace quorvane
