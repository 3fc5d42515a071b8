/*
 * Drives the drawing state the way a user would: start a shape, move, finish, then undo, redo or
 * clear. A shape in progress is held as the current annotation and joins the list when it is
 * finished, or, for text, when it is committed. Undo steps are recorded along the way, and several
 * tests count them to show when one is added. The line width comes from the settings, so each
 * state is given a Defaults object backed by a file in a temporary folder.
 */
#include "models/annotation/AnnotationState.h"
#include "support/ManualScheduler.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QSet>

using namespace quorvane;

namespace {

// Gives each test its own settings file with the app's registered defaults, so that no test sees a
// width stored by another.
class AnnotationStateTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since path() is needed on the next line.
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
    }
    // Runs one whole gesture with whatever tool is selected. It gives a rectangle just because
    // that is the initial tool; after setSelectedTool(line) it draws a line.
    void drawRectangle(AnnotationState& state, QPointF from, QPointF to)
    {
        state.startAnnotation(from);
        state.updateAnnotation(to);
        state.finishAnnotation();
    }
    // Declared before defaults, which holds a pointer to it. Members are destroyed in reverse
    // order, so the scheduler outlives its user.
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
};

} // namespace

TEST_F(AnnotationStateTest, FreshStateHasDefaultsAndWritesRegisteredWidthBack)
{
    AnnotationState state(defaults.get());
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_FALSE(state.currentAnnotation());
    EXPECT_EQ(state.selectedTool(), AnnotationType::rectangle);
    EXPECT_DOUBLE_EQ(state.lineWidth(), 3.0);
    EXPECT_DOUBLE_EQ(state.fontSize(), 16.0);
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.canRedo());
    // Nothing in this test set the width, so its presence comes from the registered value and the
    // creation of the state.
    EXPECT_TRUE(defaults->contains(SettingsKeys::annotationLineWidth));
}

TEST_F(AnnotationStateTest, StoredWidthIsUsedAndWithoutAnyValueNothingIsWritten)
{
    defaults->set(SettingsKeys::annotationLineWidth, 7.0);
    AnnotationState stored(defaults.get());
    EXPECT_DOUBLE_EQ(stored.lineWidth(), 7.0);

    // These settings have no registered values, so the width of 3 comes from the state itself and
    // must not be written to them.
    Defaults bare(path(QStringLiteral("bare.json")), &scheduler);
    AnnotationState fresh(&bare);
    EXPECT_DOUBLE_EQ(fresh.lineWidth(), 3.0);
    EXPECT_FALSE(bare.contains(SettingsKeys::annotationLineWidth));

    // A stored value of another kind leaves the default.
    bare.set(SettingsKeys::annotationLineWidth, QStringLiteral("wide"));
    AnnotationState wrongKind(&bare);
    EXPECT_DOUBLE_EQ(wrongKind.lineWidth(), 3.0);
}

TEST_F(AnnotationStateTest, UndoAndRedoOneRectangle)
{
    AnnotationState state(defaults.get());
    drawRectangle(state, {0, 0}, {10, 5});
    ASSERT_EQ(state.annotations().size(), 1);
    // The end point is the last position passed to updateAnnotation; finishing takes no position
    // of its own.
    EXPECT_EQ(state.annotations()[0].endPoint, QPointF(10, 5));
    state.undo();
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_TRUE(state.canRedo());
    state.redo();
    EXPECT_EQ(state.annotations().size(), 1);
    EXPECT_FALSE(state.canRedo());
}

TEST_F(AnnotationStateTest, FiftyOneShapesKeepFiftyUndoSteps)
{
    AnnotationState state(defaults.get());
    // Each shape adds a step, and the limit of 50 pushes out the oldest of the 51.
    for (int i = 0; i < 51; ++i)
        drawRectangle(state, {0, 0}, {double(i), 1});
    EXPECT_EQ(state.undoCount(), 50);
    for (int i = 0; i < 50; ++i)
        state.undo();
    EXPECT_FALSE(state.canUndo());
    // The step before the first shape is the one that was lost, so 50 undos go from 51 shapes back
    // to one and no further.
    EXPECT_EQ(state.annotations().size(), 1);
    EXPECT_EQ(state.redoCount(), 50);
}

TEST_F(AnnotationStateTest, NewShapeAfterUndoEmptiesRedo)
{
    AnnotationState state(defaults.get());
    drawRectangle(state, {0, 0}, {1, 1});
    state.undo();
    drawRectangle(state, {0, 0}, {2, 2});
    // The undone shape belongs to a history that the new shape has replaced, so it can't be
    // brought back.
    EXPECT_FALSE(state.canRedo());
}

TEST_F(AnnotationStateTest, TextShapesCommitOnlyWithText)
{
    AnnotationState state(defaults.get());
    state.setSelectedTool(AnnotationType::text);
    state.startAnnotation({5, 5});
    EXPECT_TRUE(state.isTyping());
    // A drag moves the text; finishing leaves it being typed.
    state.updateAnnotation({7, 8});
    state.finishAnnotation();
    ASSERT_TRUE(state.currentAnnotation());
    EXPECT_EQ(state.currentAnnotation()->startPoint, QPointF(7, 8));
    EXPECT_TRUE(state.isTyping());
    // Starting another shape while typing changes nothing.
    state.startAnnotation({50, 50});
    EXPECT_EQ(state.currentAnnotation()->startPoint, QPointF(7, 8));

    // Nothing was typed, so committing drops the shape instead of adding an empty one to the list.
    state.commitText();
    EXPECT_TRUE(state.annotations().isEmpty());
    EXPECT_FALSE(state.isTyping());
    // The step recorded at the start remains.
    EXPECT_TRUE(state.canUndo());

    state.startAnnotation({0, 0});
    // A single space counts as text. The check is for an empty string and does not trim, unlike
    // the rule for card names.
    state.setCurrentText(QStringLiteral(" "));
    state.commitText();
    ASSERT_EQ(state.annotations().size(), 1);
    EXPECT_EQ(state.annotations()[0].text, QStringLiteral(" "));
}

TEST_F(AnnotationStateTest, UndoWhileTypingKeepsTheTextShape)
{
    AnnotationState state(defaults.get());
    drawRectangle(state, {0, 0}, {1, 1});
    state.setSelectedTool(AnnotationType::text);
    state.startAnnotation({3, 3});
    state.setCurrentText(QStringLiteral("hi"));
    // The text being typed is held outside the list of shapes, so undo has to leave it and its
    // words alone. The finished rectangle must survive as well.
    state.undo();
    EXPECT_EQ(state.annotations().size(), 1);
    EXPECT_TRUE(state.isTyping());
    ASSERT_TRUE(state.currentAnnotation());
    EXPECT_EQ(state.currentAnnotation()->text, QStringLiteral("hi"));
}

TEST_F(AnnotationStateTest, ClearRecordsAStepOnlyWithShapes)
{
    AnnotationState state(defaults.get());
    state.setSelectedTool(AnnotationType::text);
    state.startAnnotation({0, 0});
    // Counted after the text was started, because starting records a step; any further step would
    // come from clear.
    const int steps = state.undoCount();
    // The list is still empty at this point, so there is nothing to bring back and no step is due.
    // The unfinished text is dropped all the same.
    state.clear();
    EXPECT_EQ(state.undoCount(), steps);
    EXPECT_FALSE(state.isTyping());
    EXPECT_FALSE(state.currentAnnotation());

    state.setSelectedTool(AnnotationType::line);
    drawRectangle(state, {0, 0}, {4, 4});
    state.clear();
    EXPECT_TRUE(state.annotations().isEmpty());
    // The shape returns, which shows that clearing a list with shapes in it recorded a step.
    state.undo();
    EXPECT_EQ(state.annotations().size(), 1);
}

TEST_F(AnnotationStateTest, FreehandRecordsEveryPointAndAClickKeepsOne)
{
    AnnotationState state(defaults.get());
    state.setSelectedTool(AnnotationType::freehand);
    state.startAnnotation({0, 0});
    state.updateAnnotation({1, 0});
    // The same point again is kept and not merged: the start and two updates make three points.
    state.updateAnnotation({1, 0});
    state.finishAnnotation();
    state.startAnnotation({5, 5});
    // Finishing without a move keeps the shape with its starting point, so a click leaves a dot.
    state.finishAnnotation();
    ASSERT_EQ(state.annotations().size(), 2);
    EXPECT_EQ(state.annotations()[0].points.size(), 3);
    EXPECT_EQ(state.annotations()[1].points.size(), 1);
}

TEST_F(AnnotationStateTest, CommitTextWhileDrawingARectangleChangesNothing)
{
    AnnotationState state(defaults.get());
    state.startAnnotation({0, 0});
    // Committing applies to text in progress. Any other shape stays current and can still be
    // updated and finished.
    state.commitText();
    ASSERT_TRUE(state.currentAnnotation());
    EXPECT_EQ(state.currentAnnotation()->type, AnnotationType::rectangle);
}

TEST_F(AnnotationStateTest, ReferenceFitScaleIsKeptFromTheFirstShape)
{
    AnnotationState state(defaults.get());
    state.noteFitScale(0.5);
    // The first scale noted wins and 0.8 is ignored, so later changes of the fit can't shift the
    // reference.
    state.noteFitScale(0.8);
    EXPECT_EQ(state.referenceFitScale(), 0.5);
}

TEST(AnnotationTypesTest, EachToolHasItsOwnName)
{
    QSet<QString> names;
    for (AnnotationType type : AnnotationTypes::all) {
        EXPECT_FALSE(AnnotationTypes::name(type).isEmpty());
        names.insert(AnnotationTypes::name(type));
    }
    // A set drops duplicates, so two tools sharing a name would make it one smaller than the list
    // of tools.
    EXPECT_EQ(names.size(), qsizetype(std::size(AnnotationTypes::all)));
}
