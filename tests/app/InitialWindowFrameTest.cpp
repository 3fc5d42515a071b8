#include "app/InitialWindowFrame.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

struct FrameCase {
    const char* name;
    std::optional<QString> stored;
    QRectF expected;
};

class InitialWindowFrameCases : public ::testing::TestWithParam<FrameCase> {};

// Two screens side by side, in y-up space; the main one has a 25-point
// panel at the top.
const QList<QRectF> kScreens{QRectF(0, 0, 1600, 1200), QRectF(1600, 0, 1280, 1024)};
const QRectF kMainVisible(0, 0, 1600, 1175);

TEST_P(InitialWindowFrameCases, Resolve)
{
    EXPECT_EQ(InitialWindowFrame::resolve(GetParam().stored, kScreens, kMainVisible), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitialWindowFrameCases,
    ::testing::Values(
        FrameCase{"Absent", std::nullopt, QRectF(0, 0, 300, 1175)},
        FrameCase{"Unparsable", QStringLiteral("left side please"), QRectF(0, 0, 300, 1175)},
        FrameCase{"OnTheSecondScreen", QStringLiteral("{{1700, 100}, {320, 800}}"), QRectF(1700, 100, 320, 800)},
        FrameCase{"OverlappingAnEdge", QStringLiteral("{{-100, 50}, {320, 800}}"), QRectF(-100, 50, 320, 800)},
        FrameCase{"OffEveryScreen", QStringLiteral("{{5000, 5000}, {320, 800}}"), QRectF(0, 0, 300, 1175)}),
    CaseName());

TEST(InitialWindowFrameTest, NoMainScreenGivesAnEmptyStripAtTheOrigin)
{
    EXPECT_EQ(InitialWindowFrame::resolve(std::nullopt, {}, std::nullopt), QRectF(0, 0, 300, 0));
}

TEST(InitialWindowFrameTest, ConvertsBetweenYUpAndQtSpace)
{
    // 300 x 1175 at the bottom of a 1200-point screen starts 25 points down in Qt.
    EXPECT_EQ(InitialWindowFrame::toQt(QRectF(0, 0, 300, 1175), 1200), QRectF(0, 25, 300, 1175));
    EXPECT_EQ(InitialWindowFrame::fromQt(QRectF(0, 25, 300, 1175), 1200), QRectF(0, 0, 300, 1175));
}

} // namespace
} // namespace quorvane::test
