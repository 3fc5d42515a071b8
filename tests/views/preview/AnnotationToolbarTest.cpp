/*
 * Checks that the annotation toolbar and the AnnotationState behind it stay in step in both
 * directions: clicks and slider moves change the state, and changes in the state update the
 * buttons and labels. Each test builds its own state from the fixture's settings and then a bar on
 * top of it. The last test covers the compact layout instead.
 */
#include "models/annotation/AnnotationState.h"
#include "support/ManualScheduler.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/preview/AnnotationToolbar.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace quorvane;

namespace {

// Supplies settings only. Tests create the state themselves, so they can store a value first and
// see it picked up.
class AnnotationToolbarTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
    }
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
};

} // namespace

TEST_F(AnnotationToolbarTest, ANewBarMirrorsAFreshDocument)
{
    AnnotationState state(defaults.get());
    // Created after the state it refers to, so it is also destroyed first.
    AnnotationToolbar bar(state);
    EXPECT_TRUE(bar.toolButton(AnnotationType::rectangle)->isChecked());
    EXPECT_FALSE(bar.toolButton(AnnotationType::circle)->isChecked());
    EXPECT_TRUE(bar.swatch(0)->isChecked());
    EXPECT_EQ(bar.widthSlider()->value(), 3);
    EXPECT_EQ(bar.widthLabel()->text(), QStringLiteral("3px"));
    EXPECT_FALSE(bar.undoButton()->isEnabled());
    EXPECT_FALSE(bar.redoButton()->isEnabled());
}

TEST_F(AnnotationToolbarTest, ButtonsWriteToTheDocument)
{
    AnnotationState state(defaults.get());
    AnnotationToolbar bar(state);
    QTest::mouseClick(bar.toolButton(AnnotationType::arrow), Qt::LeftButton);
    EXPECT_EQ(state.selectedTool(), AnnotationType::arrow);
    EXPECT_FALSE(bar.toolButton(AnnotationType::rectangle)->isChecked());
    QTest::mouseClick(bar.swatch(4), Qt::LeftButton);
    EXPECT_EQ(state.selectedColor(), AnnotationToolbar::swatchColors()[4]);
    EXPECT_TRUE(bar.swatch(4)->isChecked());
    EXPECT_FALSE(bar.swatch(0)->isChecked());

    bar.widthSlider()->setValue(15);
    EXPECT_DOUBLE_EQ(state.lineWidth(), 15);
    EXPECT_EQ(bar.widthLabel()->text(), QStringLiteral("15px"));
    // The width goes through to the settings as well, not just to the open document.
    EXPECT_DOUBLE_EQ(defaults->doubleValue(SettingsKeys::annotationLineWidth), 15);

    // Starting and finishing at one point is enough to record a shape and give undo something to
    // remove.
    state.startAnnotation({0, 0});
    state.finishAnnotation();
    EXPECT_TRUE(bar.undoButton()->isEnabled());
    QTest::mouseClick(bar.undoButton(), Qt::LeftButton);
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_TRUE(bar.redoButton()->isEnabled());
    EXPECT_FALSE(bar.undoButton()->isEnabled());
}

TEST_F(AnnotationToolbarTest, AFractionalStoredWidthShowsItsWholePart)
{
    defaults->set(SettingsKeys::annotationLineWidth, 7.5);
    AnnotationState state(defaults.get());
    AnnotationToolbar bar(state);
    // The label cuts the fraction off; rounding 7.5 would show 8px.
    EXPECT_EQ(bar.widthLabel()->text(), QStringLiteral("7px"));
}

TEST_F(AnnotationToolbarTest, ChoosingAToolWhileTypingKeepsTheTextShape)
{
    AnnotationState state(defaults.get());
    AnnotationToolbar bar(state);
    state.setSelectedTool(AnnotationType::text);
    state.startAnnotation({0, 0});
    // The tool changes during text entry, yet the shape in progress must keep its own type and
    // stay open for typing.
    QTest::mouseClick(bar.toolButton(AnnotationType::line), Qt::LeftButton);
    ASSERT_TRUE(state.currentAnnotation());
    EXPECT_EQ(state.currentAnnotation()->type, AnnotationType::text);
    EXPECT_TRUE(state.isTyping());
}

TEST_F(AnnotationToolbarTest, ACompactBarPutsWidthAndHistoryOnASecondLine)
{
    AnnotationState state(defaults.get());
    AnnotationToolbar bar(state);
    bar.show();
    const QSize wide = bar.size();
    EXPECT_EQ(bar.wideWidth(), wide.width());
    // Positions are mapped into the bar's coordinates, so they compare correctly whatever
    // container holds each button.
    const int lineTop = bar.toolButton(AnnotationType::rectangle)->mapTo(&bar, QPoint()).y();
    EXPECT_EQ(bar.undoButton()->mapTo(&bar, QPoint()).y(), lineTop);

    bar.setCompact(true);
    EXPECT_LT(bar.width(), wide.width() * 3 / 4);
    EXPECT_GT(bar.height(), wide.height() + 20);
    EXPECT_GT(bar.undoButton()->mapTo(&bar, QPoint()).y(), lineTop + 20);
    EXPECT_GT(bar.widthSlider()->mapTo(&bar, QPoint()).y(), lineTop + 20);
    // Still working where they moved.
    QTest::mouseClick(bar.swatch(4), Qt::LeftButton);
    EXPECT_EQ(state.selectedColor(), AnnotationToolbar::swatchColors()[4]);

    bar.setCompact(false);
    // Leaving compact mode must restore the exact size, with no leftover height from the second
    // line.
    EXPECT_EQ(bar.size(), wide);
}
