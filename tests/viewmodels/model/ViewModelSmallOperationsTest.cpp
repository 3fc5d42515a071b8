/*
 * Checks small view-model operations that need little setup, from text zoom and the look of the
 * explorer target to window frames kept as text. Cards reach the view model by being stored and
 * then picked up with refreshSidebarCards, while the preview is chosen by setting an id on the
 * recording window manager. Frames go through the defaults instead: a test writes the text first
 * and then calls makeViewModel, since loading happens during construction.
 */
#include "ViewModelFixture.h"

namespace quorvane::test {
namespace {

class ViewModelSmallOperationsTest : public ViewModelTest {
protected:
    // Zooming needs a text card in the preview, so the card is refreshed into the view model and
    // its id then becomes the window manager's preview id.
    CardPtr previewTextCard()
    {
        auto text = storeCard(makeCard(QStringLiteral("notes"), CardType::text));
        vm->refreshSidebarCards();
        windowManager.previewCardID = text->id();
        return text;
    }
};

TEST_F(ViewModelSmallOperationsTest, TextZoomStepsStayWithinBoundsWithoutDrift)
{
    previewTextCard();
    struct Case {
        double start;
        int steps;
        double expected;
    };
    // One step is 0.1, as three steps from 1.0 give 1.3. The range is 0.5 to 3.0: 2.95 + 0.1 =
    // 3.05 is cut to 3.0, and 0.55 - 0.1 = 0.45 is raised to 0.5.
    const Case cases[] = {{2.95, 1, 3.0}, {3.0, 1, 3.0}, {0.55, -1, 0.5}, {0.5, -1, 0.5}, {1.0, 3, 1.3}};
    for (const auto& c : cases) {
        vm->setTextZoomScale(c.start);
        vm->adjustTextZoom(c.steps);
        EXPECT_DOUBLE_EQ(vm->textZoomScale(), c.expected) << c.start << " " << c.steps;
        ASSERT_FALSE(windowManager.zoomIndicators.empty());
        EXPECT_DOUBLE_EQ(windowManager.zoomIndicators.back().scale, c.expected);
    }

    vm->setTextZoomScale(1.0);
    for (int i = 0; i < 10; ++i)
        vm->adjustTextZoom(1);
    // Adding 0.1 ten times in binary floating point ends slightly above 2.0. The exact comparison
    // catches that, while EXPECT_DOUBLE_EQ would let a few units in the last place pass.
    EXPECT_EQ(vm->textZoomScale(), 2.0);
}

TEST_F(ViewModelSmallOperationsTest, ZoomAtTheBoundPersistsNothingButStillShowsTheIndicator)
{
    previewTextCard();
    vm->setTextZoomScale(3.0);
    // Setting the scale may itself mark the board as changed, so the flag is cleared afterwards
    // and the check below sees the effect of adjustTextZoom alone.
    vm->setHasUnsavedChanges(false);
    const auto shownBefore = windowManager.zoomIndicators.size();
    vm->adjustTextZoom(1);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(windowManager.zoomIndicators.size(), shownBefore + 1);
}

TEST_F(ViewModelSmallOperationsTest, TextZoomNeedsATextCardInThePreview)
{
    auto image = storeCard(makeCard(QStringLiteral("photo"), CardType::image));
    vm->refreshSidebarCards();
    EXPECT_FALSE(vm->canAdjustTextZoom());
    windowManager.previewCardID = image->id();
    EXPECT_FALSE(vm->canAdjustTextZoom());
    vm->adjustTextZoom(1);
    EXPECT_DOUBLE_EQ(vm->textZoomScale(), 1.0);
    EXPECT_TRUE(windowManager.zoomIndicators.empty());
    windowManager.previewCardID = QUuid::createUuid();
    EXPECT_FALSE(vm->canAdjustTextZoom());
}

TEST_F(ViewModelSmallOperationsTest, ExplorerPresentationFollowsTheTarget)
{
    auto red = storeFolder(3);
    red->setName(QStringLiteral("Reds"));
    red->setIconName(QStringLiteral("star"));
    red->setColorHex(QStringLiteral("#FF0000"));
    auto broken = storeFolder(4);
    broken->setColorHex(QStringLiteral("not a colour"));
    saveStore();
    vm->refreshSidebarCards();

    struct Case {
        ExplorerTarget target;
        QString title;
        QString icon;
    };
    const Case cases[] = {
        {ExplorerTarget::all(), QStringLiteral("All"), QStringLiteral("tray.full")},
        {ExplorerTarget::unfiled(), QStringLiteral("Unfiled"), QStringLiteral("tray")},
        {ExplorerTarget::recent(), QStringLiteral("Recent"), QStringLiteral("clock")},
        {ExplorerTarget::trash(), QStringLiteral("Trash"), QStringLiteral("trash")},
        {ExplorerTarget::folder(3), QStringLiteral("Reds"), QStringLiteral("star")},
    };
    for (const auto& c : cases) {
        vm->setExplorerTarget(c.target);
        EXPECT_EQ(vm->currentExplorerTitle(), c.title);
        EXPECT_EQ(vm->currentExplorerIconName(), c.icon);
    }
    vm->setExplorerTarget(ExplorerTarget::folder(3));
    EXPECT_EQ(vm->currentExplorerTint(), QColor(255, 0, 0));

    // A colour that cannot be parsed falls back to black at 0.82 opacity in the light theme. Using
    // setAlphaF here gives the alpha the same rounding as QColor stores.
    QColor neutral(Qt::black);
    neutral.setAlphaF(0.82f);
    vm->setExplorerTarget(ExplorerTarget::folder(4));
    EXPECT_EQ(vm->currentExplorerTint(), neutral);

    // A target whose folder is gone (assigned without validation).
    vm->assignExplorerTarget(ExplorerTarget::folder(7));
    EXPECT_EQ(vm->currentExplorerTitle(), QStringLiteral("Folder"));
    EXPECT_EQ(vm->currentExplorerIconName(), QStringLiteral("folder"));
    // The theme changes after the target was assigned, so the tint must be worked out when it is
    // asked for, not kept from the assignment.
    windowManager.darkTheme = true;
    QColor darkNeutral(Qt::white);
    darkNeutral.setAlphaF(0.94f);
    EXPECT_EQ(vm->currentExplorerTint(), darkNeutral);
}

TEST_F(ViewModelSmallOperationsTest, TrashIsReportedWhenAnyCardIsInIt)
{
    vm->refreshSidebarCards();
    EXPECT_FALSE(vm->hasTrashedCards());
    auto trashed = makeCard(QStringLiteral("old"));
    trashed->setTrashedAt(clock.now());
    storeCard(trashed);
    vm->refreshSidebarCards();
    EXPECT_TRUE(vm->hasTrashedCards());
}

TEST_F(ViewModelSmallOperationsTest, RectangleTextRoundTrips)
{
    const QRectF rect(10.5, -20, 640, 480.25);
    EXPECT_EQ(QuorvaneViewModel::stringFromRect(rect), QStringLiteral("{{10.5, -20}, {640, 480.25}}"));
    EXPECT_EQ(QuorvaneViewModel::rectFromString(QuorvaneViewModel::stringFromRect(rect)), rect);
    // Missing numbers count as zero: "{{1, 2}}" fills x and y and leaves the size at 0 by 0. Text
    // without numbers gives the null rectangle.
    EXPECT_EQ(QuorvaneViewModel::rectFromString(QStringLiteral("{{1, 2}}")), QRectF(1, 2, 0, 0));
    EXPECT_EQ(QuorvaneViewModel::rectFromString(QStringLiteral("nothing")), QRectF());
}

TEST_F(ViewModelSmallOperationsTest, StoredPreviewFrameIsLoadedAndWrittenBack)
{
    defaults->set(QStringLiteral("PreviewWindowFrame"), QStringLiteral("{{100,200},{300,400}}"));
    makeViewModel(context());
    ASSERT_TRUE(vm->previewWindowFrame().has_value());
    EXPECT_EQ(*vm->previewWindowFrame(), QRectF(100, 200, 300, 400));
    // Loading also rewrites the stored text in the normal form, with a space after the commas.
    EXPECT_EQ(defaults->stringValue(QStringLiteral("PreviewWindowFrame")), QStringLiteral("{{100, 200}, {300, 400}}"));

    // Clearing the frame in memory leaves the last stored one in the defaults.
    vm->setPreviewWindowFrame(std::nullopt);
    EXPECT_EQ(defaults->stringValue(QStringLiteral("PreviewWindowFrame")), QStringLiteral("{{100, 200}, {300, 400}}"));
}

TEST_F(ViewModelSmallOperationsTest, EmptyOrNonFiniteStoredFramesAreIgnored)
{
    // Four unusable frames: zero size, no numbers at all, 1e999 overflowing to infinity, and a
    // negative width.
    const QString bad[] = {QStringLiteral("{{0, 0}, {0, 0}}"), QStringLiteral("garbage"),
                           QStringLiteral("{{1e999, 0}, {300, 200}}"), QStringLiteral("{{10, 10}, {-5, 200}}")};
    for (const QString& text : bad) {
        defaults->set(QStringLiteral("PreviewWindowFrame"), text);
        makeViewModel(context());
        EXPECT_FALSE(vm->previewWindowFrame().has_value()) << text.toStdString();
    }

    const QUuid good = QUuid::createUuid();
    const QUuid empty = QUuid::createUuid();
    // Keys are upper-case UUIDs without braces; QUuid prints lower case, hence toUpper. One entry
    // is usable, one has an empty size and one has a key that is no UUID. The last two must also
    // vanish from the defaults.
    defaults->set(QStringLiteral("PerCardSmartViewFrames"),
                  QVariantMap{{good.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("{{1, 2}, {30, 40}}")},
                              {empty.toString(QUuid::WithoutBraces).toUpper(), QStringLiteral("{{1, 2}, {0, 0}}")},
                              {QStringLiteral("not-a-uuid"), QStringLiteral("{{1, 2}, {30, 40}}")}});
    makeViewModel(context());
    EXPECT_EQ(vm->perCardWindowFrames(), (QHash<QUuid, QRectF>{{good, QRectF(1, 2, 30, 40)}}));
    const auto stored = defaults->dictionaryValue(QStringLiteral("PerCardSmartViewFrames"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->keys(), QStringList{good.toString(QUuid::WithoutBraces).toUpper()});
}

TEST_F(ViewModelSmallOperationsTest, PerCardFramesOfAnotherShapeAreIgnoredAsAWhole)
{
    defaults->set(QStringLiteral("PerCardSmartViewFrames"),
                  QVariantMap{{QUuid::createUuid().toString(QUuid::WithoutBraces), 42}});
    makeViewModel(context());
    EXPECT_TRUE(vm->perCardWindowFrames().isEmpty());

    const QUuid id = QUuid::createUuid();
    vm->setPerCardWindowFrame(id, QRectF(5, 6, 70, 80));
    // An empty rectangle is not stored, so together with the discarded number from above the
    // dictionary ends with a single entry.
    vm->setPerCardWindowFrame(QUuid::createUuid(), QRectF(1, 1, 0, 0));
    const auto stored = defaults->dictionaryValue(QStringLiteral("PerCardSmartViewFrames"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->value(id.toString(QUuid::WithoutBraces).toUpper()).toString(),
              QStringLiteral("{{5, 6}, {70, 80}}"));
    EXPECT_EQ(stored->size(), 1);
}

TEST_F(ViewModelSmallOperationsTest, DisplayOrderFallsBackToTheCreationTime)
{
    // The age of 100 sets createdAt apart from clock.now(), so the two expectations cannot both
    // pass on one value.
    auto card = makeCard(QStringLiteral("card"), CardType::image, 100);
    EXPECT_EQ(vm->displayOrder(*card), card->createdAt());
    vm->displayOrderMap().insert(card->id(), clock.now());
    EXPECT_EQ(vm->displayOrder(*card), clock.now());
}

} // namespace
} // namespace quorvane::test
