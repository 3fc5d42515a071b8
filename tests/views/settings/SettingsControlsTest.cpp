/*
 * Checks the single controls of the settings pages, each bound by a getter and a setter to a local
 * variable, so a test sees exactly what was written. A control does not notice when that variable
 * changes behind its back; the tests call refresh() to make it read again. Later tests lay out a
 * row, check the theme colours and exercise the scroll view. The last one puts controls inside
 * that scroll view to see that a wheel turn over them changes no value.
 */
#include "views/settings/SettingsControls.h"
#include "views/settings/SettingsTheme.h"
#include "views/settings/ThinScrollView.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QComboBox>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>

using namespace quorvane;

namespace {

// One row of the table: a number, the unit to append and the text expected for both.
struct ValueTextCase {
    double value;
    const char* unit;
    const char* expected;
};

class SettingsValueTextTest : public ::testing::TestWithParam<ValueTextCase> {};

// Both lambdas keep a reference to the variable, so it must outlive the control; the tests declare
// it first.
SettingsBinding<double> doubleBinding(double& store)
{
    return {[&store] { return store; }, [&store](double v) { store = v; }};
}

} // namespace

TEST_P(SettingsValueTextTest, TruncatesTowardZeroAndAppendsTheUnit)
{
    const ValueTextCase c = GetParam();
    // The conversion to std::string makes the comparison with the char pointer go by content, not
    // by address.
    EXPECT_EQ(settingsValueText(c.value, QString::fromUtf8(c.unit)).toStdString(), c.expected);
}

// 37.8 giving 37 rules out rounding, and -1.9 giving -1 rules out rounding down, which would give
// -2. Numbers that do not fit a signed 64-bit integer show a dash, still followed by the unit:
// NaN, both infinities and 1e19, as the largest such integer is about 9.22e18. The last case is
// exactly the lowest one, -2^63, and still prints as a number.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsValueTextTest,
    ::testing::Values(ValueTextCase{37.8, "px", "37px"}, ValueTextCase{0, "px", "0px"},
                      ValueTextCase{100, "px", "100px"}, ValueTextCase{3, "", "3"},
                      ValueTextCase{-1.9, "", "-1"}, ValueTextCase{0.5, "", "0"},
                      ValueTextCase{std::numeric_limits<double>::quiet_NaN(), "px", "-px"},
                      ValueTextCase{std::numeric_limits<double>::infinity(), "", "-"},
                      ValueTextCase{-std::numeric_limits<double>::infinity(), "", "-"},
                      ValueTextCase{1e19, "", "-"}, ValueTextCase{-9223372036854775808.0, "", "-9223372036854775808"}));

TEST(SettingsStepperTest, DimsEachButtonAtItsOwnBoundAndStepsByOne)
{
    double value = 1;
    SettingsStepper stepper(doubleBinding(value), 1, 5, {}, 170);
    EXPECT_EQ(stepper.shownText(), QStringLiteral("1"));
    // The value 1 is already the lower bound, so minus is off from the start.
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_TRUE(stepper.plusButton()->isEnabled());

    stepper.plusButton()->click();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(stepper.shownText(), QStringLiteral("2"));
    EXPECT_TRUE(stepper.minusButton()->isEnabled());

    // Written past the stepper, so its buttons are stale until refresh() compares 5 with the upper
    // bound.
    value = 5;
    stepper.refresh();
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    // A disabled button ignores click(), so the method is called directly to show that it checks
    // the bound itself.
    stepper.stepUp();
    EXPECT_EQ(value, 5) << "no step past the upper bound";
}

TEST(SettingsStepperTest, KeepsAFractionAndStepsOutOfRangeValuesTowardTheRange)
{
    // 1.5 lies above the lower bound of 1, so a step down is allowed and gives 0.5. The result is
    // not clamped to 1 and the fraction is kept; the text cuts it to 0. Now below the range, the
    // value can go no lower.
    double value = 1.5;
    SettingsStepper stepper(doubleBinding(value), 1, 5, QStringLiteral(" pt"), 170);
    stepper.stepDown();
    EXPECT_DOUBLE_EQ(value, 0.5);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_EQ(stepper.shownText(), QStringLiteral("0 pt"));

    // Above the range only the way back is open, and it goes by one step: 9 becomes 8, not the
    // bound 5.
    value = 9;
    stepper.refresh();
    EXPECT_TRUE(stepper.minusButton()->isEnabled());
    EXPECT_FALSE(stepper.plusButton()->isEnabled());
    stepper.stepDown();
    EXPECT_EQ(value, 8);
}

TEST(SettingsStepperTest, OnePointRangeDisablesBothAndNanDisablesBoth)
{
    // With 3 as both bounds the value sits at the lower and the upper limit at once.
    double value = 3;
    SettingsStepper stepper(doubleBinding(value), 3, 3, {}, 170);
    EXPECT_FALSE(stepper.minusButton()->isEnabled());
    EXPECT_FALSE(stepper.plusButton()->isEnabled());

    value = std::numeric_limits<double>::quiet_NaN();
    // A second stepper is built on the same variable because the first one has its range fixed at
    // 3 to 3.
    SettingsStepper broken(doubleBinding(value), 1, 5, {}, 170);
    EXPECT_EQ(broken.shownText(), QStringLiteral("-"));
    broken.stepUp();
    broken.stepDown();
    EXPECT_TRUE(std::isnan(value)) << "nothing written from a value that is no number";
}

TEST(SettingsSliderTest, WritesWhileDraggedAndReadsOutTheTruncatedValue)
{
    double value = 37.8;
    SettingsSlider slider(doubleBinding(value), 0, 100, QStringLiteral("px"), 170);
    EXPECT_EQ(slider.shownText(), QStringLiteral("37px"));
    EXPECT_DOUBLE_EQ(value, 37.8) << "showing a value does not write it back";

    // Setting the position stands in for a drag. The slider's own maximum is used because its
    // positions need not be counted in the units of the value; the far end must still come out as
    // exactly 100.
    slider.slider()->setValue(slider.slider()->maximum());
    EXPECT_DOUBLE_EQ(value, 100);
    EXPECT_EQ(slider.shownText(), QStringLiteral("100px"));
    slider.slider()->setValue(0);
    EXPECT_EQ(slider.shownText(), QStringLiteral("0px"));

    // 1e300 is too large for the integer text, so a dash is shown, while the handle rests at the
    // end of its track.
    value = 1e300;
    slider.refresh();
    EXPECT_EQ(slider.shownText(), QStringLiteral("-px"));
    EXPECT_EQ(slider.slider()->value(), slider.slider()->maximum());
}

TEST(SettingsPickerTest, SegmentedAndPopUpWriteTheChosenText)
{
    // The same steps run for both forms, so a difference in behaviour between segments and pop-up
    // fails in one of the two passes.
    for (bool segmented : {true, false}) {
        QString appearance = QStringLiteral("System");
        SettingsPicker picker({[&] { return appearance; }, [&](QString v) { appearance = v; }},
                              {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")},
                              170, segmented);
        EXPECT_EQ(picker.isSegmented(), segmented);
        EXPECT_EQ(picker.shownSelection(), QStringLiteral("System"));
        picker.choose(QStringLiteral("Dark"));
        EXPECT_EQ(appearance, QStringLiteral("Dark"));
        EXPECT_EQ(picker.shownSelection(), QStringLiteral("Dark"));
        picker.choose(QStringLiteral("Sepia"));
        EXPECT_EQ(appearance, QStringLiteral("Dark")) << "only an option is written";

        // The text is stored without going through choose(), as an old or foreign setting might
        // be, so the picker meets a value outside its options.
        appearance = QStringLiteral("Sepia");
        picker.refresh();
        EXPECT_EQ(picker.shownSelection(), QString()) << "a stored text that is no option selects none";
    }
}

TEST(SettingsToggleTest, FlippingWritesTheBinding)
{
    bool on = false;
    SettingsToggle toggle({[&] { return on; }, [&](bool v) { on = v; }}, 170);
    EXPECT_FALSE(toggle.switchButton()->isChecked());
    toggle.switchButton()->click();
    EXPECT_TRUE(on);
    EXPECT_TRUE(toggle.switchButton()->isChecked());
}

TEST(SettingsRowTest, EmptyDescriptionKeepsItsLineAndControlsEndAtTheColumn)
{
    QWidget host;
    host.setFixedWidth(500);
    auto* layout = new QVBoxLayout(&host);
    bool on = true;
    auto* toggle = new SettingsToggle({[&] { return on; }, [&](bool v) { on = v; }}, 170);
    auto* row = new SettingsRow(QStringLiteral("Always on Top"), QString(), toggle, 170, &host);
    layout->addWidget(row);
    host.show();
    // The positions compared below mean something only once the host has been laid out at its
    // fixed width of 500.
    host.adjustSize();
    // The label must take up height even though its text is empty.
    EXPECT_GT(row->descriptionLabel()->height(), 0);
    // The switch and the row have different parents, so both are mapped to the host before their
    // right edges are compared.
    const QRect switchRect(toggle->switchButton()->mapTo(&host, QPoint()), toggle->switchButton()->size());
    // QRect::right() is the last pixel inside, left + width - 1, hence the -1: a row at 0 with
    // width 500 ends at 499.
    EXPECT_EQ(switchRect.right(), row->mapTo(&host, QPoint()).x() + row->width() - 1);
}

TEST(SettingsInfoButtonTest, DestructiveTextIsRedInBothThemesAndClickRunsTheAction)
{
    int runs = 0;
    SettingsInfoButton button(QStringLiteral("Reset All"), true, [&] { ++runs; }, 170);
    button.button()->click();
    EXPECT_EQ(runs, 1);
    for (bool dark : {false, true}) {
        const SettingsTheme theme = SettingsTheme::forDarkPanels(dark);
        EXPECT_GT(theme.destructiveText.redF(), 0.9f);
        // Colour channels are stored as integers, so 0.9 does not come back exactly; an 8-bit
        // channel, for example, would give 230/255, about 0.902.
        EXPECT_NEAR(theme.destructiveText.alphaF(), 0.9, 0.01);
        // The flag has to survive the way through the palette and back, which is how fromPalette()
        // can recover the theme.
        EXPECT_EQ(SettingsTheme::fromPalette(theme.palette()).dark, dark);
    }
}

TEST(ThinScrollViewTest, ShortContentStaysAtTheTopAndWidthFollowsTheView)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(QStringLiteral("short"));
    layout->addWidget(label);
    layout->addStretch(1);
    ThinScrollView view(content);
    view.resize(400, 300);
    view.show();
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(content->width(), view.viewport()->width());
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A minimum height of 1200 in a view 300 high forces a scroll range, and the narrower view
    // shows that the content width still follows once there is one.
    content->setMinimumHeight(1200);
    view.resize(300, 300);
    // The layout requests posted by the size changes must be handled before the range is read.
    QApplication::processEvents();
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(content->width(), view.viewport()->width());
    EXPECT_EQ(view.verticalScrollBar()->style()->pixelMetric(QStyle::PM_ScrollBarExtent), ThinScrollView::scrollerWidth);

    // The range is at least 900 here, 1200 less a view of 300, so 200 is not clamped and a later
    // change could come only from the update.
    view.verticalScrollBar()->setValue(200);
    label->setText(QStringLiteral("changed"));
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), 200) << "a content update keeps the offset";
}

// A wheel turned over a pop-up or a slider while scrolling the page is left
// to the page: nothing is chosen that the person did not pick.
TEST(SettingsWheelTest, AWheelOverAPopUpOrASliderScrollsThePageAndWritesNothing)
{
    for (const bool overSlider : {false, true}) {
        SCOPED_TRACE(overSlider ? "slider" : "pop-up");
        // Medium is the middle option and 40 lies between the ends of the slider, so a step in
        // either direction would show.
        QString quality = QStringLiteral("Medium");
        double size = 40;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        auto* picker = new SettingsPicker({[&] { return quality; }, [&](QString v) { quality = v; }},
                                          {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")},
                                          170, false);
        auto* slider = new SettingsSlider(doubleBinding(size), 0, 100, QStringLiteral("px"), 170);
        layout->addWidget(picker);
        layout->addWidget(slider);
        // Much taller than the view of 300, so the page has room to scroll.
        content->setMinimumHeight(1600);
        ThinScrollView view(content);
        view.resize(400, 300);
        view.show();
        QApplication::processEvents();

        // The cast gives both branches the common type QWidget*. The picker was built unsegmented,
        // so it is expected to hold a combo box.
        QWidget* target = overSlider ? static_cast<QWidget*>(slider->slider()) : picker->findChild<QComboBox*>();
        ASSERT_NE(target, nullptr);
        const QPointF at = QRectF(target->rect()).center();
        // One notch is 120. The turns do not cancel out: a pop-up that followed them would go to
        // High, stay there at the end of its list, return to Medium and finish on High, so the
        // check after the loop would catch it.
        for (const int delta : {-120, -120, 120, -120}) {
            QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            EXPECT_FALSE(wheel.isAccepted()) << "left to the page to scroll";
        }
        EXPECT_EQ(quality, QStringLiteral("Medium"));
        EXPECT_EQ(picker->shownSelection(), QStringLiteral("Medium"));
        EXPECT_DOUBLE_EQ(size, 40);
    }
}
