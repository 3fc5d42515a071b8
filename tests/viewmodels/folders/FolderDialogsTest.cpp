/*
 * Checks the questions asked about folders and the runner that shows them. The dialog functions
 * build an alert, hand it to ModalAlertRunner and turn the response into an optional result, which
 * is empty unless the first button was pressed. A scripted presenter takes the place of the
 * screen: answers are queued before the call, and the alerts it showed are examined afterwards.
 * The last two tests use the runner directly, for nested alerts and for answers that match no
 * button.
 */
#include "viewmodels/folders/FolderDialogs.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "support/ScriptedAlertPresenter.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

class FolderDialogsTest : public ::testing::Test {
protected:
    // Must be declared before alerts, which is initialised with a reference to it; members are
    // built in declaration order.
    ScriptedAlertPresenter presenter;
    ModalAlertRunner alerts{presenter};
};

TEST_F(FolderDialogsTest, DeleteAsksWithTwoCheckBoxes)
{
    // Button 0 is Delete, and the two flags are the states of the check boxes at the time of the
    // answer.
    presenter.enqueueButton(0, {true, false});
    const auto choice = FolderDialogs::askDeleteFolder(alerts, QStringLiteral("Trips"));
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->deleteCards);
    EXPECT_FALSE(choice->deleteDescendants);

    ASSERT_EQ(presenter.shown().size(), 1u);
    const auto& shown = presenter.shown().front();
    EXPECT_EQ(shown.alert.style, AlertDescription::Style::warning);
    EXPECT_EQ(shown.alert.messageText, "Delete Folder");
    EXPECT_EQ(shown.alert.informativeText, "Delete \"Trips\"?");
    EXPECT_EQ(shown.alert.buttons, (QStringList{"Delete", "Cancel"}));
    ASSERT_EQ(shown.alert.checkBoxes.size(), 2u);
    EXPECT_EQ(shown.alert.checkBoxes[0].title, "Delete cards too");
    EXPECT_EQ(shown.alert.checkBoxes[1].title, "Delete subfolders too");
    // These are the states offered to the user, not those of the answer: both boxes start
    // unticked, although the scripted reply ticks the first.
    EXPECT_FALSE(shown.alert.checkBoxes[0].checked || shown.alert.checkBoxes[1].checked);
    EXPECT_TRUE(shown.placement.centred);
    EXPECT_TRUE(shown.placement.keepInFront);
}

TEST_F(FolderDialogsTest, DeleteAnsweredOtherwiseChangesNothing)
{
    // Both boxes are ticked, yet Cancel has to win, so the button must be looked at before the
    // boxes.
    presenter.enqueueButton(1, {true, true});
    EXPECT_FALSE(FolderDialogs::askDeleteFolder(alerts, QStringLiteral("A")));
    EXPECT_FALSE(FolderDialogs::askDeleteFolder(alerts, QStringLiteral("A"))); // dismissed
    // A presenter that answers for fewer check boxes still reads as unchecked.
    presenter.enqueueButton(0);
    const auto choice = FolderDialogs::askDeleteFolder(alerts, QStringLiteral("A"));
    ASSERT_TRUE(choice);
    EXPECT_FALSE(choice->deleteCards || choice->deleteDescendants);
}

TEST_F(FolderDialogsTest, RenamePromptReturnsTheTextUntrimmedOnSave)
{
    presenter.enqueueButton(0, {}, QStringLiteral("  Holidays "));
    // Spaces are kept here because FolderOperations::renameFolder does the trimming and decides
    // whether the name changed.
    EXPECT_EQ(FolderDialogs::askFolderName(alerts, QStringLiteral("Trips")), QStringLiteral("  Holidays "));
    const auto& shown = presenter.shown().front();
    EXPECT_EQ(shown.alert.messageText, "Rename Folder");
    EXPECT_EQ(shown.alert.informativeText, "Enter a new name for \"Trips\".");
    EXPECT_EQ(shown.alert.textField, QStringLiteral("Trips"));
    EXPECT_EQ(shown.alert.buttons, (QStringList{"Save", "Cancel"}));

    presenter.enqueueButton(1, {}, QStringLiteral("ignored"));
    EXPECT_FALSE(FolderDialogs::askFolderName(alerts, QStringLiteral("Trips")));
}

TEST_F(FolderDialogsTest, AnAlertAskedWhileAnotherIsOpenIsRefused)
{
    std::optional<AlertResponse> nested;
    // Runs while the outer alert is open, so the inner request reaches a runner that is already
    // busy.
    presenter.setWhileShown([&](const AlertDescription&) {
        AlertDescription inner;
        inner.messageText = QStringLiteral("Inner");
        nested = alerts.presentModalAlert(inner);
    });
    presenter.enqueueButton(0);
    // The refused inner alert must not use up an answer. The outer alert takes the first, and this
    // second one is still queued for presentDirect below.
    presenter.enqueueButton(0);
    const auto outer = alerts.presentModalAlert(AlertDescription{});
    EXPECT_EQ(outer.buttonIndex, 0);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->buttonIndex, -1);
    EXPECT_EQ(presenter.shown().size(), 1u);
    EXPECT_FALSE(alerts.isPresenting());
    // Once closed, the next alert runs normally and gets an "OK" button.
    const auto next = alerts.presentDirect(AlertDescription{});
    EXPECT_EQ(next.buttonIndex, 0);
    // An alert described without buttons is given one, otherwise there would be no valid index for
    // an answer.
    EXPECT_EQ(presenter.shown().back().alert.buttons, QStringList{"OK"});
}

TEST_F(FolderDialogsTest, AnAnswerOutsideTheButtonsCountsAsDismissed)
{
    presenter.enqueueButton(5);
    // With one button the valid range is just 0, so an answer of 5 is reported as -1, the same
    // value that a refused alert gets.
    EXPECT_EQ(alerts.presentModalAlert(AlertDescription{}).buttonIndex, -1);
}

} // namespace
} // namespace quorvane
