#include "viewmodels/model/ViewModelFixture.h"
#include "views/panels/SidePanelFrame.h"
#include "views/panels/SortPanel.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace quorvane::test {
namespace {

class SortPanelTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        vm->refreshSidebarCards();
        panel = std::make_unique<SortPanel>(*vm);
        panel->show();
    }

    void TearDown() override
    {
        panel.reset();
        ViewModelTest::TearDown();
    }

    template <typename T = QAbstractButton>
    T* child(const char* name)
    {
        return panel->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<SortPanel> panel;
};

TEST_F(SortPanelTest, ThePopoverListsNineFieldsAndChoosingOneClosesIt)
{
    EXPECT_EQ(panel->width(), 320);
    panel->toggleSortFieldMenu();
    ASSERT_TRUE(panel->isSortFieldMenuPresented());
    QWidget* popover = panel->sortFieldPopover();
    EXPECT_EQ(popover->width(), 220);
    const auto rows = popover->findChildren<QAbstractButton*>();
    QStringList titles;
    for (auto* row : rows)
        titles << row->text();
    EXPECT_EQ(titles, (QStringList{"Name", "File Name", "Extension", "Dimensions", "Size", "Imported Date",
                                   "Created Date", "Modified Date", "Manual"}));
    popover->findChild<QAbstractButton*>(QStringLiteral("sortField-size"))->click();
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::size);
    EXPECT_FALSE(panel->isSortFieldMenuPresented());
}

TEST_F(SortPanelTest, DirectionsNeedAFieldThatIsNotManual)
{
    struct Case {
        std::optional<SidebarSortField> field;
        bool enabled;
    };
    for (const Case& c : {Case{std::nullopt, false}, Case{SidebarSortField::manual, false},
                          Case{SidebarSortField::name, true}}) {
        vm->setSelectedSidebarSortField(c.field);
        EXPECT_EQ(child("ascendingButton")->isEnabled(), c.enabled);
        EXPECT_EQ(child("descendingButton")->isEnabled(), c.enabled);
    }
    child("descendingButton")->click();
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::descending);
    EXPECT_TRUE(child("descendingButton")->isChecked());
    EXPECT_FALSE(child("ascendingButton")->isChecked());
}

TEST_F(SortPanelTest, TheRecentViewLocksTheFieldAndClosesThePopover)
{
    panel->toggleSortFieldMenu();
    ASSERT_TRUE(panel->isSortFieldMenuPresented());
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_FALSE(panel->isSortFieldMenuPresented());
    EXPECT_FALSE(child("sortFieldButton")->isEnabled());
    panel->toggleSortFieldMenu();
    EXPECT_FALSE(panel->isSortFieldMenuPresented());
}

TEST_F(SortPanelTest, SwitchesWriteTheSettingsAndInfoGatesItsMenu)
{
    auto* showName = child<PanelSwitch>("showNameSwitch");
    auto* showInfo = child<PanelSwitch>("showInfoSwitch");
    EXPECT_EQ(showName->size(), QSize(44, 24));
    const bool nameBefore = vm->showSidebarCardName();
    showName->click();
    EXPECT_EQ(vm->showSidebarCardName(), !nameBefore);

    vm->setShowSidebarCardInfo(false);
    EXPECT_FALSE(child<QToolButton>("cardInfoMenu")->isEnabled());
    showInfo->click();
    EXPECT_TRUE(vm->showSidebarCardInfo());
    EXPECT_TRUE(child<QToolButton>("cardInfoMenu")->isEnabled());

    QMenu* menu = child<QToolButton>("cardInfoMenu")->menu();
    menu->actions().at(2)->trigger();
    EXPECT_EQ(vm->selectedSidebarCardInfoField(), SidebarCardInfoField::fileExtension);
    EXPECT_TRUE(child<QToolButton>("cardInfoMenu")->text().startsWith(QStringLiteral("File Extension")));
}

TEST(SidePanelFrame, ReportsHoverWhenShownEnteredLeftAndHidden)
{
    std::vector<bool> reports;
    SidePanelFrame frame(QStringLiteral("Sort"), 320, nullptr, new QWidget, [&](bool on) { reports.push_back(on); });
    frame.show();
    EXPECT_EQ(frame.width(), 320);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&frame, &leave);
    frame.hide();
    EXPECT_EQ(reports, (std::vector<bool>{true, false, false}));
}

} // namespace
} // namespace quorvane::test
