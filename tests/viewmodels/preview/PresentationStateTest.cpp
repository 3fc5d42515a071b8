/*
 * Checks the two parts behind a presentation: the list of cards with a current position, and the
 * zoom presets. Preset scales are relative to the content as fitted into the view, so 1 means
 * fitted and not the content's own size.
 */
#include "viewmodels/preview/PresentationPanelState.h"
#include "viewmodels/preview/PresentationZoom.h"

#include <gtest/gtest.h>

using namespace quorvane;

// The second a is dropped before the start card is looked up, so c is at index 2 and not 3. A
// start card that is not in the list gives index 0.
TEST(PresentationPanelStateTest, DuplicatesAreDroppedAndTheInitialCardIsFound)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    PresentationPanelState state({a, b, a, c}, c);
    EXPECT_EQ(state.cardIDs(), (QList<QUuid>{a, b, c}));
    EXPECT_EQ(state.currentIndex(), 2);
    EXPECT_EQ(state.counterText(), QStringLiteral("3 / 3"));
    EXPECT_EQ(state.currentCardID(), c);

    PresentationPanelState unknownStart({a, b}, QUuid::createUuid());
    EXPECT_EQ(unknownStart.currentIndex(), 0);
}

// Three moves are asked for but one happens, from 0 to 1, and the signal comes for that one alone.
// An empty list keeps index 0 but has no current card.
TEST(PresentationPanelStateTest, SteppingNeverWraps)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    PresentationPanelState state({a, b});
    int steps = 0;
    QObject::connect(&state, &PresentationPanelState::currentIndexChanged, [&] { ++steps; });
    state.movePrevious();
    EXPECT_EQ(state.currentIndex(), 0);
    state.moveNext();
    state.moveNext();
    EXPECT_EQ(state.currentIndex(), 1);
    EXPECT_FALSE(state.canMoveNext());
    EXPECT_TRUE(state.canMovePrevious());
    EXPECT_EQ(steps, 1);

    PresentationPanelState empty({});
    EXPECT_EQ(empty.counterText(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(empty.currentCardID());
    empty.moveNext();
    empty.movePrevious();
    EXPECT_EQ(empty.currentIndex(), 0);
}

// A 2000 x 1000 content fits into 1000 x 800 as 1000 x 500, so filling the height takes 800 / 500
// = 1.6. Sides of zero or less give scale 1.
TEST(PresentationZoomTest, PresetScales)
{
    using P = PresentationZoomPreset;
    struct Case {
        P preset;
        QSizeF viewport, content;
        double scale;
    };
    const Case cases[] = {
        {P::fitWidth, {1000, 800}, {2000, 1000}, 1.0},  {P::fitHeight, {1000, 800}, {2000, 1000}, 1.6},
        {P::fitWidth, {1000, 800}, {500, 1000}, 2.5},   {P::fitHeight, {1000, 800}, {500, 1000}, 1.0},
        {P::initial, {1000, 800}, {500, 1000}, 1.0},    {P::manual, {1000, 800}, {500, 1000}, 1.0},
        {P::fitWidth, {0, 800}, {500, 1000}, 1.0},      {P::fitHeight, {1000, 800}, {500, -1}, 1.0},
        // A fitted side of a point or less counts as one point.
        {P::fitWidth, {1000, 800}, {0.001, 1000}, 1000}, {P::fitHeight, {1000, 800}, {1000, 0.001}, 800},
    };
    for (const Case& c : cases) {
        const auto t = PresentationZoom::transform(c.preset, c.viewport, c.content);
        EXPECT_DOUBLE_EQ(t.scale, c.scale) << int(c.preset) << " " << c.content.width();
        EXPECT_EQ(t.fitMode, PreviewFitMode::fit);
        EXPECT_EQ(t.offset, QPointF());
    }
}

TEST(PresentationZoomTest, SpaceCycleAndManualRecognition)
{
    using P = PresentationZoomPreset;
    EXPECT_EQ(PresentationZoom::nextPreset(P::initial), P::fitWidth);
    EXPECT_EQ(PresentationZoom::nextPreset(P::fitWidth), P::fitHeight);
    EXPECT_EQ(PresentationZoom::nextPreset(P::fitHeight), P::initial);
    EXPECT_EQ(PresentationZoom::nextPreset(P::manual), P::initial);

    const QSizeF viewport(1000, 800), content(2000, 1000);
    struct Case {
        P current;
        double scale;
        QPointF offset;
        P expected;
    };
    // The content is already as wide as the view when fitted, so initial and fitWidth both have
    // scale 1, and a manual zoom close to it is read as initial. An offset of 0.4 still counts as
    // centred and 0.5 does not; a scale off by 0.00011 is manual.
    const Case cases[] = {
        {P::manual, 1.00005, {0.4, -0.4}, P::initial},
        {P::fitHeight, 1.6, {0.2, 0}, P::fitHeight},
        {P::fitHeight, 1.60011, {0, 0}, P::manual},
        {P::fitHeight, 1.6, {0.5, 0}, P::manual},
        {P::initial, 2, {}, P::manual},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresentationZoom::presetAfterUserChange(c.current, c.scale, c.offset, viewport, content), c.expected)
            << c.scale;
}
