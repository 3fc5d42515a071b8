/*
 * Drives card renames on the view model in two ways, by a direct call and through the alert
 * prompt, with a clock the test moves by hand and alert answers queued beforehand. The fixture's
 * observer collects the id from each name-change notification, so a test can compare the name, the
 * update time and the notifications of one rename. A rename that leaves the stored name as it was
 * must touch neither of the other two.
 */
#include "EditingFixture.h"

namespace quorvane::test {
namespace {

class RenameTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        notifications.addObserver(NotificationNames::cardNameDidChange, nullptr,
                                  [this](const Notification& n) { renamed.push_back(n.object.value<QUuid>()); });
    }
    std::vector<QUuid> renamed;
};

TEST_F(RenameTest, RenameTable)
{
    struct Case {
        const char* stored;
        const char* entered;
        const char* expected;
        bool changes;
    };
    // The entered text is trimmed before it is compared with the stored name, and a blank result
    // becomes "Untitled Image". So " Sunset " entered over " Sunset " counts as a change to
    // "Sunset", while "" over "Untitled Image" changes nothing.
    const Case cases[] = {{"Sunset", "  Dusk \n", "Dusk", true},
                          {"Sunset", "   ", "Untitled Image", true},
                          {"Untitled Image", "", "Untitled Image", false},
                          {"Sunset", "Sunset", "Sunset", false},
                          {" Sunset ", " Sunset ", "Sunset", true},
                          {"", "", "Untitled Image", true}};
    for (const auto& c : cases) {
        auto card = canvasCard(QLatin1String(c.stored));
        card->setName(QLatin1String(c.stored)); // the store repairs names on load
        const QDateTime before = card->updatedAt();
        renamed.clear();
        // Without this step a touched update time could equal the one read before, and a change
        // would go unnoticed.
        clock.advance(1);
        vm->renameCard(card, QLatin1String(c.entered));
        EXPECT_EQ(card->name(), QLatin1String(c.expected)) << c.entered;
        EXPECT_EQ(card->updatedAt() != before, c.changes) << c.entered;
        EXPECT_EQ(renamed, c.changes ? std::vector<QUuid>{card->id()} : std::vector<QUuid>{}) << c.entered;
    }
    // Renames leave no step in the canvas history.
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

TEST_F(RenameTest, ThePromptAsksWithTheResolvedName)
{
    auto card = canvasCard(QStringLiteral("Sunset"));
    load();
    alerts.enqueueButton(0, {}, QStringLiteral("Dawn"));
    vm->presentRenameCardDialog(card->id());
    ASSERT_EQ(alerts.shown().size(), 1u);
    const auto& alert = alerts.shown()[0].alert;
    EXPECT_EQ(alert.messageText, QStringLiteral("Rename Card"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("Enter a new name for \"Sunset\"."));
    EXPECT_EQ(alert.textField, QStringLiteral("Sunset"));
    EXPECT_EQ(card->name(), QStringLiteral("Dawn"));

    // Button 1 cancels, so the typed text is dropped.
    alerts.enqueueButton(1, {}, QStringLiteral("Never"));
    vm->presentRenameCardDialog(card->id());
    EXPECT_EQ(card->name(), QStringLiteral("Dawn"));
    // An unknown id shows no alert: the count stays at the two prompts above.
    vm->presentRenameCardDialog(QUuid::createUuid());
    EXPECT_EQ(alerts.shown().size(), 2u);
}

TEST_F(RenameTest, ACardRemovedWhileThePromptIsOpenKeepsItsName)
{
    auto card = canvasCard(QStringLiteral("Sunset"));
    load();
    // The callback runs while the alert is up, so the card is already removed when the answer
    // "Dawn" arrives. The rename must notice this and post nothing.
    alerts.setWhileShown([this, card](const AlertDescription&) { vm->permanentlyRemoveCards({card}); });
    alerts.enqueueButton(0, {}, QStringLiteral("Dawn"));
    vm->presentRenameCardDialog(card->id());
    EXPECT_EQ(card->name(), QStringLiteral("Sunset"));
    EXPECT_TRUE(renamed.empty());
}

} // namespace
} // namespace quorvane::test
