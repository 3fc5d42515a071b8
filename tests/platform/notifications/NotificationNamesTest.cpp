/*
 * Pins the texts behind the notification name constants. One group has to equal the constant's own
 * name with a capital first letter, another the unchanged name after an application prefix, and
 * two further texts are written out in full. A last test puts both groups and the remaining names
 * in one list and checks that no two texts are equal.
 */
#include "platform/notifications/NotificationNames.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(NotificationNamesTest, ApplicationCommandTextsAreTheirConstantNamesCapitalised)
{
    namespace N = NotificationNames;
    // Each constant is listed with its name as text, since C++ cannot derive the name from the
    // constant. A new constant is checked only once it has been added here.
    const std::vector<std::pair<const char*, QString>> names = {
        {"pasteCommandTriggered", N::pasteCommandTriggered},
        {"deleteCard", N::deleteCard},
        {"toggleGrayscale", N::toggleGrayscale},
        {"toggleFlipHorizontal", N::toggleFlipHorizontal},
        {"toggleFlipVertical", N::toggleFlipVertical},
        {"selectCanvasCards", N::selectCanvasCards},
        {"selectAllCanvasCards", N::selectAllCanvasCards},
        {"copyCommandTriggered", N::copyCommandTriggered},
        {"pauseVideoPlayback", N::pauseVideoPlayback},
        {"undoAnnotation", N::undoAnnotation},
        {"redoAnnotation", N::redoAnnotation},
        {"toggleEditMode", N::toggleEditMode},
        {"previewDoubleClick", N::previewDoubleClick},
        {"scrollSidebarToCard", N::scrollSidebarToCard},
        {"collapseAllPerCardSmartViews", N::collapseAllPerCardSmartViews},
        {"expandAllPerCardSmartViews", N::expandAllPerCardSmartViews},
        {"reinitializeModelContainer", N::reinitializeModelContainer},
    };
    // Catches a row that is dropped from or added to the list by accident.
    EXPECT_EQ(names.size(), 17u);
    for (const auto& [constant, text] : names) {
        QString expected = QString::fromLatin1(constant);
        // Only the first letter changes: deleteCard has to read DeleteCard, and the capitals
        // further in stay as they are.
        expected[0] = expected[0].toUpper();
        EXPECT_EQ(text, expected);
    }
}

TEST(NotificationNamesTest, CanvasCommandTextsCarryTheApplicationPrefix)
{
    namespace N = NotificationNames;
    const std::vector<std::pair<const char*, QString>> names = {
        {"groupSelectedCards", N::groupSelectedCards},
        {"ungroupSelectedCards", N::ungroupSelectedCards},
        {"flipSelectedHorizontal", N::flipSelectedHorizontal},
        {"flipSelectedVertical", N::flipSelectedVertical},
        {"addCommentCard", N::addCommentCard},
        {"lockSelectedCardsOrCanvas", N::lockSelectedCardsOrCanvas},
        {"cropSelectedImage", N::cropSelectedImage},
        {"showArrangeMenu", N::showArrangeMenu},
        {"showNormalizeMenu", N::showNormalizeMenu},
        {"showAlignMenu", N::showAlignMenu},
        {"canvasViewportAnimationTick", N::canvasViewportAnimationTick},
    };
    // The constant's name follows the prefix without a capital, so groupSelectedCards gives
    // Quorvane.groupSelectedCards.
    for (const auto& [constant, text] : names)
        EXPECT_EQ(text, QStringLiteral("Quorvane.") + QString::fromLatin1(constant));
}

TEST(NotificationNamesTest, EveryTextIsDistinct)
{
    namespace N = NotificationNames;
    // This list is kept by hand, so a name left out of it is not compared with the others.
    const QStringList all = {
        N::pasteCommandTriggered, N::deleteCard, N::toggleGrayscale, N::toggleFlipHorizontal,
        N::toggleFlipVertical, N::selectCanvasCards, N::selectAllCanvasCards, N::copyCommandTriggered,
        N::pauseVideoPlayback, N::undoAnnotation, N::redoAnnotation, N::toggleEditMode,
        N::previewDoubleClick, N::scrollSidebarToCard, N::collapseAllPerCardSmartViews,
        N::expandAllPerCardSmartViews, N::reinitializeModelContainer, N::groupSelectedCards,
        N::ungroupSelectedCards, N::flipSelectedHorizontal, N::flipSelectedVertical, N::addCommentCard,
        N::lockSelectedCardsOrCanvas, N::cropSelectedImage, N::showArrangeMenu, N::showNormalizeMenu,
        N::showAlignMenu, N::canvasViewportAnimationTick, N::forceCanvasViewportUpdate,
        N::cardNameDidChange, N::sidebarSearchQueryDidChange, N::appearanceDidChange,
    };
    // A set drops duplicates, so two equal texts among these 32 would leave 31. Observers are
    // chosen by text, and with a shared one they would hear both notifications.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    // These two follow neither pattern above, so their texts are given literally.
    EXPECT_EQ(N::cardNameDidChange, QStringLiteral("QuorvaneCardNameDidChange"));
    EXPECT_EQ(N::sidebarSearchQueryDidChange, QStringLiteral("WindowManager.sidebarSearchQueryDidChange"));
}

} // namespace
