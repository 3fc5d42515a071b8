/*
 * Drives the real filter panel with key presses and clicks and checks the view model behind it.
 * Typed text stays in the panel's drafts until Return is pressed or the group is left, while
 * segments, check boxes and the size unit write through at once. The panel rebuilds its editors on
 * later turns of the event loop, so tests let a few turns pass and then look widgets up again by
 * object name. The fixture makes a new view model and panel for each test.
 */
#include "viewmodels/model/ViewModelFixture.h"
#include "views/panels/FilterPanel.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace quorvane::test {
namespace {

class FilterPanelTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the panel is built on the view model it provides.
        ViewModelTest::SetUp();
        vm->refreshSidebarCards();
        panel = std::make_unique<FilterPanel>(*vm);
        panel->show();
        // Qt gives keyboard focus only within the active window, so without this the focus changes
        // the tests rely on might not happen.
        QApplication::setActiveWindow(panel.get());
    }

    void TearDown() override
    {
        // The panel goes before the base fixture is torn down, since it was built on that
        // fixture's view model.
        panel.reset();
        ViewModelTest::TearDown();
    }

    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        // Handles what the focus change has queued before the caller checks its effects.
        QApplication::processEvents();
    }

    std::unique_ptr<FilterPanel> panel;
};

TEST_F(FilterPanelTest, FocusWithinTheResolutionGroupAppliesNothingUntilItLeaves)
{
    panel->selectSection(FilterPanelSection::resolution);
    QLineEdit* widthMin = panel->field(FilterDraftField::resolutionWidthMin);
    QLineEdit* heightMax = panel->field(FilterDraftField::resolutionHeightMax);
    ASSERT_TRUE(widthMin && heightMax);
    focus(widthMin);
    // The letter is refused while the digits around it are kept, so the field shows 1920.
    QTest::keyClicks(widthMin, QStringLiteral("19a20"));
    EXPECT_EQ(widthMin->text(), QStringLiteral("1920"));
    // Both fields belong to the resolution group, so this move must not commit the width.
    focus(heightMax);
    EXPECT_TRUE(vm->sidebarFilterWidthMinText().isEmpty());
    QTest::keyClicks(heightMax, QStringLiteral("600"));
    // Opening another section leaves the group, which commits both bounds together.
    panel->selectSection(FilterPanelSection::name);
    EXPECT_EQ(vm->sidebarFilterWidthMinText(), QStringLiteral("1920"));
    EXPECT_EQ(vm->sidebarFilterHeightMaxText(), QStringLiteral("600"));
}

TEST_F(FilterPanelTest, ReturnCommitsTheNameAndClearAllResyncsTheDrafts)
{
    panel->selectSection(FilterPanelSection::name);
    QLineEdit* name = panel->field(FilterDraftField::name);
    focus(name);
    QTest::keyClicks(name, QStringLiteral("cat"));
    EXPECT_TRUE(vm->sidebarFilterNameQuery().isEmpty());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(vm->sidebarFilterNameQuery(), QStringLiteral("cat"));
    EXPECT_TRUE(vm->hasActiveSidebarFilters());

    // Clearing has to reach three places: the stored query, the draft and the text on screen. A
    // draft left behind would be committed again the next time the field loses focus.
    panel->clearAll();
    EXPECT_TRUE(vm->sidebarFilterNameQuery().isEmpty());
    EXPECT_TRUE(panel->drafts().text(FilterDraftField::name).isEmpty());
    EXPECT_TRUE(name->text().isEmpty());
}

TEST_F(FilterPanelTest, ClearAllShowsTheOpenSectionsChoicesCleared)
{
    // One turn is not enough, as an editor is rebuilt on one turn and shown on a later one.
    // Deferred deletions are sent by hand because processEvents() does not carry them out here,
    // and the replaced editor would otherwise stay among the children.
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    const auto shown = [this](const QString& name) {
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>(name)) {
            // An editor that was replaced may still hold a button of the same name, so only one
            // visible within the panel counts.
            if (button->isVisibleTo(panel.get()))
                return button;
        }
        return static_cast<QAbstractButton*>(nullptr);
    };
    // A case without a choose function is chosen by clicking its button; the others set the view
    // model directly, as a value no card carries has no check box to click yet. The last member
    // tells whether the button should be gone after clearing.
    struct Case {
        const char* name;
        FilterPanelSection section;
        std::function<void()> choose;
        QString button;
        bool leavesTheList;
    };
    const Case cases[] = {
        // Segments are chosen with a click, as a person does.
        {"url", FilterPanelSection::url, {}, QStringLiteral("segment-False"), false},
        {"note", FilterPanelSection::note, {}, QStringLiteral("segment-True"), false},
        // No card carries 1:1 here: once cleared it leaves the list.
        {"aspect ratio", FilterPanelSection::aspectRatio,
         [this] { vm->setSelectedSidebarAspectRatios({QStringLiteral("1:1")}); }, QStringLiteral("check-1:1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->selectSection(c.section);
        settle();
        if (c.choose) {
            c.choose();
        } else {
            ASSERT_NE(shown(c.button), nullptr);
            QTest::mouseClick(shown(c.button), Qt::LeftButton);
        }
        settle();
        ASSERT_TRUE(vm->hasActiveSidebarFilters());
        // The button is looked up afresh, because the choice may have rebuilt the editor and left
        // the earlier pointer dangling.
        QAbstractButton* chosen = shown(c.button);
        ASSERT_NE(chosen, nullptr);
        ASSERT_TRUE(chosen->isChecked());

        panel->findChild<QAbstractButton*>(QStringLiteral("clearAllButton"))->click();
        settle();
        EXPECT_FALSE(vm->hasActiveSidebarFilters());
        QAbstractButton* after = shown(c.button);
        // Once unticked, 1:1 has neither a card nor a tick to keep it listed. Segments are fixed
        // choices and stay, merely unchecked.
        if (c.leavesTheList)
            EXPECT_EQ(after, nullptr);
        else
            ASSERT_TRUE(after && !after->isChecked());
        if (!c.leavesTheList) {
            QAbstractButton* any = shown(QStringLiteral("segment-Any"));
            ASSERT_NE(any, nullptr);
            EXPECT_TRUE(any->isChecked());
        }
    }
}

TEST_F(FilterPanelTest, TheSizeUnitIsThePanelsPullDownWithACheckOnTheChosenUnit)
{
    panel->selectSection(FilterPanelSection::fileSize);
    QApplication::processEvents();
    // Finds the unit button of the editor now shown and passes over one that is waiting for
    // deletion.
    const auto pullDown = [this] {
        for (auto* button : panel->findChildren<QToolButton*>(QStringLiteral("sizeUnit"))) {
            if (button->isVisibleTo(panel.get()))
                return button;
        }
        return static_cast<QToolButton*>(nullptr);
    };
    QToolButton* units = pullDown();
    ASSERT_NE(units, nullptr);
    ASSERT_NE(units->menu(), nullptr);
    // With an instant popup a press opens the menu directly, so the button has no action of its
    // own.
    EXPECT_EQ(units->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(units->text(), QStringLiteral("MB"));
    const QList<QAction*> choices = units->menu()->actions();
    ASSERT_EQ(choices.size(), 2);
    // The first entry is KB and the second MB, the unit a new view model starts with.
    EXPECT_FALSE(choices[0]->isChecked());
    EXPECT_TRUE(choices[1]->isChecked());

    choices[0]->trigger();
    EXPECT_EQ(vm->sidebarFilterSizeUnit(), FilterSizeUnit::kb);
    for (int turn = 0; turn < 3; ++turn) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The change of unit may have replaced the button, so the old pointer is not used again.
    units = pullDown();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->text(), QStringLiteral("KB"));
    EXPECT_TRUE(units->menu()->actions()[0]->isChecked());
}

TEST_F(FilterPanelTest, ChecklistsShowNoValuesOnAnEmptyBoardAndResetClearsASection)
{
    panel->selectSection(FilterPanelSection::aspectRatio);
    EXPECT_TRUE(panel->findChildren<QCheckBox*>().isEmpty());
    // The choice is made in the view model and not in the panel, which shows that the reset button
    // follows outside changes too, here without waiting for a turn of the event loop.
    vm->setSelectedSidebarAspectRatios({QStringLiteral("16:9")});
    auto* reset = panel->findChild<QAbstractButton*>(QStringLiteral("resetButton"));
    ASSERT_NE(reset, nullptr);
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_TRUE(vm->selectedSidebarAspectRatios().isEmpty());
    panel->findChild<QAbstractButton*>(QStringLiteral("closeDetailButton"))->click();
    EXPECT_FALSE(panel->selectedSection().has_value());
}

TEST_F(FilterPanelTest, ATickedValueNoCardCarriesCanBeUntickedAndThenLeavesTheList)
{
    // The editor is made again on the next turn, and shown on the one after.
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    const auto box = [this](const QString& value) {
        // Only the shown editor's: the one it replaced may still wait to go.
        for (QCheckBox* check : panel->findChildren<QCheckBox*>(QStringLiteral("check-") + value)) {
            if (check->isVisibleTo(panel.get()))
                return check;
        }
        return static_cast<QCheckBox*>(nullptr);
    };
    // Both checklists share the same rule, so one body runs for each. Every round ends with no
    // active filter, which leaves the next one an unfiltered start.
    for (const bool aspect : {true, false}) {
        SCOPED_TRACE(aspect ? "aspect ratio" : "file type");
        const QString value = aspect ? QStringLiteral("1:1") : QStringLiteral("png");
        panel->selectSection(aspect ? FilterPanelSection::aspectRatio : FilterPanelSection::fileType);
        if (aspect)
            vm->setSelectedSidebarAspectRatios({value});
        else
            vm->setSelectedSidebarFileTypes({value});
        settle();
        QCheckBox* ticked = box(value);
        ASSERT_NE(ticked, nullptr);
        EXPECT_TRUE(ticked->isChecked());
        EXPECT_EQ(ticked->text(), aspect ? QStringLiteral("1:1 (0)") : QStringLiteral("PNG (0)"));

        // A check box reacts only over its indicator and label, and the widget may be wider than
        // those. A point 8 from the left edge hits the indicator where the default centre could
        // miss.
        QTest::mouseClick(ticked, Qt::LeftButton, {}, QPoint(8, ticked->height() / 2));
        // The view model is updated within the click itself; only the row's removal has to wait
        // for the rebuild below.
        EXPECT_FALSE(vm->hasActiveSidebarFilters());
        settle();
        EXPECT_EQ(box(value), nullptr);
    }
}

} // namespace
} // namespace quorvane::test
