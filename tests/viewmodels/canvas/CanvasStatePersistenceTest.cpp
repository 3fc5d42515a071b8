/*
 * Checks what CanvasState writes to the settings, what it accepts back and which values its
 * setters let through. With no activity running, a change of offset, scale, opacity, interpolation
 * or lock saves the four viewport keys at once, while load() and restoreViewport() change values
 * without writing. Scale is kept within 0.001 to 200 and opacity within 0.1 to 1. Several tests
 * walk a table of cases over one shared settings store, so a row first puts its own value in place
 * and usually takes a new state.
 */
#include "CanvasStateFixture.h"

#include "viewmodels/canvas/ImageInterpolation.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quorvane::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using CanvasStatePersistence = CanvasStateTest;

// These are the values before any load(), which the fixture does not call. Other tests rely on
// them as the fallback for unusable settings.
TEST_F(CanvasStatePersistence, FreshStateHoldsDefaults)
{
    EXPECT_EQ(state->canvasOffset(), QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);
    EXPECT_DOUBLE_EQ(state->canvasOpacity(), 1.0);
    EXPECT_EQ(state->imageInterpolation(), ImageInterpolation::medium);
    EXPECT_FALSE(state->isZooming());
    EXPECT_FALSE(state->isPanning());
    EXPECT_FALSE(state->isProgrammaticViewportAnimating());
    EXPECT_FALSE(state->isCommentEditing());
    EXPECT_FALSE(state->commentEditRequest().has_value());
    EXPECT_FALSE(state->isCanvasLocked());
    EXPECT_FALSE(state->showOpacitySlider());
    EXPECT_FALSE(state->activeMenuType().has_value());
    EXPECT_TRUE(state->menuOptions().empty());
    EXPECT_EQ(state->menuSelectionIndex(), 0);
    // Constructing a state must not start a timer, or the pending counts in the other tests would
    // be off.
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasStatePersistence, LoadFromEmptySettingsKeepsDefaultsAndWritesNothing)
{
    state->load();
    EXPECT_EQ(state->canvasOffset(), QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);
    EXPECT_DOUBLE_EQ(state->canvasOpacity(), 1.0);
    EXPECT_EQ(state->imageInterpolation(), ImageInterpolation::medium);
    EXPECT_TRUE(writtenKeys.isEmpty());
    // The loading flag is up only during load() and must be down again when it returns.
    EXPECT_FALSE(state->isLoadingCanvasState());
}

TEST_F(CanvasStatePersistence, SaveWritesAllFourKeysInOrder)
{
    // A value other than the default medium, so that the stored text shows it came from this
    // state.
    state->setImageInterpolation(ImageInterpolation::high);
    // The setter above has saved already; clearing leaves only the keys of the explicit save().
    writtenKeys.clear();
    state->save();
    EXPECT_EQ(writtenKeys, (QStringList{QStringLiteral("CanvasOffset"), QStringLiteral("CanvasScale"),
                                        QStringLiteral("CanvasOpacity"), QStringLiteral("CanvasInterpolation")}));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("CanvasInterpolation")), QStringLiteral("high"));
}

TEST_F(CanvasStatePersistence, ValuesRoundTripThroughTheSettingsFile)
{
    state->setCanvasOffset(QSizeF(-120.5, 48.25));
    state->setCanvasScale(2.5);
    state->setCanvasOpacity(0.6);
    state->setImageInterpolation(ImageInterpolation::low);
    // Puts the values into the file itself, since the second store below reads the file and not
    // this store's memory.
    ASSERT_TRUE(defaults->sync().ok());

    const auto offset = defaults->dictionaryValue(QStringLiteral("CanvasOffset"));
    ASSERT_TRUE(offset.has_value());
    EXPECT_DOUBLE_EQ(offset->value(QStringLiteral("width")).toDouble(), -120.5);
    EXPECT_DOUBLE_EQ(offset->value(QStringLiteral("height")).toDouble(), 48.25);

    // A separate store and a separate state, so the values can reach the checks only by way of the
    // file.
    Defaults reopened(path(QStringLiteral("settings.json")), &defaultsScheduler);
    CanvasState restored(reopened, scheduler, clock, notifications);
    restored.load();
    EXPECT_EQ(restored.canvasOffset(), QSizeF(-120.5, 48.25));
    EXPECT_DOUBLE_EQ(restored.canvasScale(), 2.5);
    EXPECT_DOUBLE_EQ(restored.canvasOpacity(), 0.6);
    EXPECT_EQ(restored.imageInterpolation(), ImageInterpolation::low);
}

TEST_F(CanvasStatePersistence, EachPersistingPropertySavesAndOthersDoNot)
{
    struct Case {
        const char* name;
        std::function<void(CanvasState&)> assign;
        bool saves;
    };
    // The saving rows come first because all rows share one state: once a row has raised zooming
    // or panning, a later save could be held back.
    const std::vector<Case> cases = {
        {"offset", [](CanvasState& s) { s.setCanvasOffset(QSizeF(1, 2)); }, true},
        {"scale", [](CanvasState& s) { s.setCanvasScale(3); }, true},
        {"opacity", [](CanvasState& s) { s.setCanvasOpacity(0.5); }, true},
        {"interpolation", [](CanvasState& s) { s.setImageInterpolation(ImageInterpolation::none); }, true},
        {"lock", [](CanvasState& s) { s.setIsCanvasLocked(true); }, true},
        {"zooming", [](CanvasState& s) { s.setIsZooming(true); }, false},
        {"panning", [](CanvasState& s) { s.setIsPanning(true); }, false},
        {"transform", [](CanvasState& s) { s.setIsCardTransformInteracting(true); }, false},
        {"scroll block", [](CanvasState& s) { s.setIsUIBlockingScroll(true); }, false},
        {"editing", [](CanvasState& s) { s.setEditingCommentID(QUuid::createUuid()); }, false},
        {"slider", [](CanvasState& s) { s.setShowOpacitySlider(true); }, false},
        {"menu index", [](CanvasState& s) { s.setMenuSelectionIndex(2); }, false},
        {"menu type", [](CanvasState& s) { s.setActiveMenuType(CanvasMenuType::align); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writtenKeys.clear();
        changedCount = 0;
        c.assign(*state);
        // Each assignment signals exactly once, whether or not it saves.
        EXPECT_EQ(changedCount, 1);
        // A save writes the four viewport keys and nothing else (the lock is not among them).
        const QStringList viewportKeys{QStringLiteral("CanvasOffset"), QStringLiteral("CanvasScale"),
                                       QStringLiteral("CanvasOpacity"), QStringLiteral("CanvasInterpolation")};
        // Comparing the whole list fixes the number of saves and the key order as well: a second
        // save would make it eight entries long.
        EXPECT_EQ(writtenKeys, c.saves ? viewportKeys : QStringList());
    }
}

TEST_F(CanvasStatePersistence, AssigningAnEqualValueStillSignalsAndSaves)
{
    // The scale is 1.0 from the start, so neither assignment changes anything, yet both signal and
    // save. The setter does not compare with the old value.
    state->setCanvasScale(1.0);
    state->setCanvasScale(1.0);
    EXPECT_EQ(changedCount, 2);
    EXPECT_EQ(saveCount(), 2);
}

TEST_F(CanvasStatePersistence, StoredScaleIsUsedOnlyWhenPositiveFiniteAndIsClamped)
{
    struct Case {
        QVariant stored;
        double expected;
    };
    // A value that is not a positive number falls back to the default 1.0, so -3.0 gives 1.0 and
    // not the minimum. A positive one is clamped instead: 500 becomes 200 and 0.0001 becomes
    // 0.001.
    const std::vector<Case> cases = {
        {0.0, 1.0},   {-3.0, 1.0},      {2.0, 2.0},   {500.0, 200.0},
        {0.0001, 0.001}, {0.001, 0.001}, {200.0, 200.0}, {QStringLiteral("big"), 1.0},
        {QVariantMap{{QStringLiteral("a"), 1}}, 1.0}, {qint64(4), 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        defaults->set(QStringLiteral("CanvasScale"), c.stored);
        // A new state begins at 1.0, so a fallback cannot be mistaken for the scale loaded by the
        // row before.
        makeState();
        // Drops the key the test itself has just set; what is left in the list afterwards would
        // come from load().
        writtenKeys.clear();
        state->load();
        EXPECT_DOUBLE_EQ(state->canvasScale(), c.expected);
        EXPECT_TRUE(writtenKeys.isEmpty());
    }
}

TEST_F(CanvasStatePersistence, StoredOffsetNeedsTwoFiniteNumbers)
{
    struct Case {
        const char* name;
        QVariant stored;
        QSizeF expected;
    };
    const QString w = QStringLiteral("width");
    const QString h = QStringLiteral("height");
    // The offset is taken whole or not at all: a width of 10 without a height gives (0, 0), not
    // (10, 0). Text and bool entries are refused even though QVariant could convert "5" to 5 and
    // true to 1.
    const std::vector<Case> cases = {
        {"both", QVariantMap{{w, 10.5}, {h, -4.0}}, QSizeF(10.5, -4.0)},
        {"integers", QVariantMap{{w, qint64(7)}, {h, qint64(-9)}}, QSizeF(7, -9)},
        {"width only", QVariantMap{{w, 10.0}}, QSizeF(0, 0)},
        {"text entry", QVariantMap{{w, 10.0}, {h, QStringLiteral("5")}}, QSizeF(0, 0)},
        {"bool entry", QVariantMap{{w, true}, {h, 5.0}}, QSizeF(0, 0)},
        {"not a dictionary", QVariantList{1.0, 2.0}, QSizeF(0, 0)},
        {"text", QStringLiteral("10,20"), QSizeF(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set(QStringLiteral("CanvasOffset"), c.stored);
        // The new state stands at (0, 0), which is what a refused value leaves in place.
        makeState();
        state->load();
        EXPECT_EQ(state->canvasOffset(), c.expected);
    }
}

TEST_F(CanvasStatePersistence, StoredOpacityIsKeptVisible)
{
    struct Case {
        const char* name;
        QVariant stored; // invalid: absent
        double expected;
    };
    // An absent key and a zero differ: absent keeps the default 1.0, while a stored 0.0 is raised
    // to 0.1. Text counts as zero and therefore also ends at 0.1, not at the default.
    const std::vector<Case> cases = {
        {"absent", QVariant(), 1.0},
        {"in range", 0.35, 0.35},
        {"zero would hide the canvas", 0.0, 0.1},
        {"negative", -2.0, 0.1},
        {"above one", 7.0, 1.0},
        {"no number reads as zero", QStringLiteral("x"), 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one store, so the absent case removes the key instead of relying on being
        // first.
        if (c.stored.isValid())
            defaults->set(QStringLiteral("CanvasOpacity"), c.stored);
        else
            defaults->remove(QStringLiteral("CanvasOpacity"));
        makeState();
        state->load();
        EXPECT_DOUBLE_EQ(state->canvasOpacity(), c.expected);
    }
}

TEST_F(CanvasStatePersistence, StoredInterpolationFallsBackToMedium)
{
    struct Case {
        QVariant stored;
        ImageInterpolation expected;
    };
    // The match is exact and case-sensitive, so "High" is as unknown as "ultra" and both give
    // medium.
    const std::vector<Case> cases = {
        {QStringLiteral("none"), ImageInterpolation::none},
        {QStringLiteral("low"), ImageInterpolation::low},
        {QStringLiteral("high"), ImageInterpolation::high},
        {QStringLiteral("High"), ImageInterpolation::medium},
        {QStringLiteral("ultra"), ImageInterpolation::medium},
        {3.0, ImageInterpolation::medium},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        makeState();
        state->setImageInterpolation(ImageInterpolation::low); // load must replace it
        // This has to follow the setter above, whose save writes "low" under the same key and
        // would overwrite the case's value.
        defaults->set(QStringLiteral("CanvasInterpolation"), c.stored);
        state->load();
        EXPECT_EQ(state->imageInterpolation(), c.expected);
    }
}

TEST_F(CanvasStatePersistence, InterpolationTextsAreExact)
{
    // These texts are what the settings file holds. If one changed, files saved with the old text
    // would load as medium. The order has to match allImageInterpolations, because the loop pairs
    // the two by index.
    const QStringList texts{QStringLiteral("none"), QStringLiteral("low"), QStringLiteral("medium"),
                            QStringLiteral("high")};
    // Stops the test before the loop could index past the four texts.
    ASSERT_EQ(allImageInterpolations.size(), 4u);
    for (size_t i = 0; i < allImageInterpolations.size(); ++i) {
        EXPECT_EQ(toString(allImageInterpolations[i]), texts[int(i)]);
        EXPECT_EQ(imageInterpolationFromString(texts[int(i)]), allImageInterpolations[i]);
    }
    // Surrounding space is not trimmed, and a null string gives no value instead of a default.
    EXPECT_FALSE(imageInterpolationFromString(QStringLiteral(" low")).has_value());
    EXPECT_FALSE(imageInterpolationFromString(QString()).has_value());
}

TEST_F(CanvasStatePersistence, SettersRefuseValuesThatAreNotFiniteAndClampTheRest)
{
    // Values away from the defaults, so that a refusal, which keeps the current value, can be told
    // from a reset.
    state->setCanvasScale(4.0);
    state->setCanvasOffset(QSizeF(3, 4));
    state->setCanvasOpacity(0.5);

    state->setCanvasScale(nan);
    state->setCanvasScale(inf);
    // One bad component refuses the whole offset: the finite 1 is not taken either, and (3, 4)
    // stays.
    state->setCanvasOffset(QSizeF(nan, 1));
    state->setCanvasOffset(QSizeF(1, -inf));
    state->setCanvasOpacity(nan);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 4.0);
    EXPECT_EQ(state->canvasOffset(), QSizeF(3, 4));
    EXPECT_DOUBLE_EQ(state->canvasOpacity(), 0.5);

    state->setCanvasScale(1e6);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 200.0);
    // A negative scale is clamped to the minimum here, whereas load() answers a stored negative
    // with the default 1.0.
    state->setCanvasScale(-1);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 0.001);
    state->setCanvasOpacity(0.0);
    EXPECT_DOUBLE_EQ(state->canvasOpacity(), 0.1);

    // Nothing that is no finite number ever reaches the settings file.
    ASSERT_TRUE(defaults->sync().ok());
    EXPECT_TRUE(std::isfinite(defaults->doubleValue(QStringLiteral("CanvasScale"))));
    const auto offset = defaults->dictionaryValue(QStringLiteral("CanvasOffset"));
    ASSERT_TRUE(offset.has_value());
    EXPECT_TRUE(std::isfinite(offset->value(QStringLiteral("width")).toDouble()));
}

TEST_F(CanvasStatePersistence, RestoreViewportAppliesWithoutWritingAndKeepsValuesSane)
{
    struct Case {
        const char* name;
        QSizeF offset;
        double scale;
        QSizeF expectedOffset;
        double expectedScale;
    };
    // Offset and scale are judged separately: an infinite offset is dropped while the 3.0 beside
    // it is applied. A positive scale is clamped, so 1e-9 becomes 0.001, but zero and NaN keep the
    // current 1.0.
    const std::vector<Case> cases = {
        {"plain", QSizeF(30, -40), 2.0, QSizeF(30, -40), 2.0},
        {"scale above the range", QSizeF(1, 1), 500.0, QSizeF(1, 1), 200.0},
        {"scale below the range", QSizeF(1, 1), 1e-9, QSizeF(1, 1), 0.001},
        {"zero scale keeps the current", QSizeF(1, 1), 0.0, QSizeF(1, 1), 1.0},
        {"nan scale keeps the current", QSizeF(1, 1), nan, QSizeF(1, 1), 1.0},
        {"infinite offset keeps the current", QSizeF(inf, 2), 3.0, QSizeF(0, 0), 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeState();
        // Clearing here means that any key found after the call was written by restoreViewport().
        writtenKeys.clear();
        state->restoreViewport(c.offset, c.scale);
        EXPECT_EQ(state->canvasOffset(), c.expectedOffset);
        EXPECT_DOUBLE_EQ(state->canvasScale(), c.expectedScale);
        EXPECT_TRUE(writtenKeys.isEmpty());
        EXPECT_FALSE(state->isLoadingCanvasState());
    }
}

TEST_F(CanvasStatePersistence, CommentEditingValues)
{
    const QUuid note = QUuid::createUuid();
    state->setEditingCommentID(note);
    EXPECT_TRUE(state->isCommentEditing());
    // An empty ID is what ends editing; there is no separate flag to lower.
    state->setEditingCommentID(std::nullopt);
    EXPECT_FALSE(state->isCommentEditing());

    using Request = CanvasState::CommentEditRequest;
    using Mode = Request::Mode;
    EXPECT_EQ(Mode::caret(QPointF(1, 2)), Mode::caret(QPointF(1, 2)));
    EXPECT_NE(Mode::caret(QPointF(1, 2)), Mode::caret(QPointF(1, 3)));
    // A caret at the origin is still not a select-all, so equality has to look at the kind of mode
    // and not only at the point.
    EXPECT_NE(Mode::caret(QPointF(0, 0)), Mode::selectAll());
    EXPECT_EQ(Mode::selectAll(), Mode::selectAll());
    EXPECT_EQ((Request{note, Mode::selectAll()}), (Request{note, Mode::selectAll()}));
    // The same mode on another comment is a different request, because the ID takes part in the
    // comparison.
    EXPECT_NE((Request{note, Mode::selectAll()}), (Request{QUuid::createUuid(), Mode::selectAll()}));

    state->setCommentEditRequest(Request{note, Mode::caret(QPointF(5, 6))});
    // Asserted, not expected, since the next line dereferences the optional.
    ASSERT_TRUE(state->commentEditRequest().has_value());
    EXPECT_EQ(state->commentEditRequest()->mode.caretPoint(), QPointF(5, 6));
}

} // namespace
} // namespace quorvane::test
