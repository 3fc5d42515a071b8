#include "viewmodels/model/ViewModelFixture.h"
#include "views/panels/FilterPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace quorvane::test {
namespace {

class FilterPanelTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        vm->refreshSidebarCards();
        panel = std::make_unique<FilterPanel>(*vm);
        panel->show();
        QApplication::setActiveWindow(panel.get());
    }

    void TearDown() override
    {
        panel.reset();
        ViewModelTest::TearDown();
    }

    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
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
    QTest::keyClicks(widthMin, QStringLiteral("19a20"));
    EXPECT_EQ(widthMin->text(), QStringLiteral("1920"));
    focus(heightMax);
    EXPECT_TRUE(vm->sidebarFilterWidthMinText().isEmpty());
    QTest::keyClicks(heightMax, QStringLiteral("600"));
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

    panel->clearAll();
    EXPECT_TRUE(vm->sidebarFilterNameQuery().isEmpty());
    EXPECT_TRUE(panel->drafts().text(FilterDraftField::name).isEmpty());
    EXPECT_TRUE(name->text().isEmpty());
}

TEST_F(FilterPanelTest, ChecklistsShowNoValuesOnAnEmptyBoardAndResetClearsASection)
{
    panel->selectSection(FilterPanelSection::aspectRatio);
    EXPECT_TRUE(panel->findChildren<QCheckBox*>().isEmpty());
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

        QTest::mouseClick(ticked, Qt::LeftButton, {}, QPoint(8, ticked->height() / 2));
        EXPECT_FALSE(vm->hasActiveSidebarFilters());
        settle();
        EXPECT_EQ(box(value), nullptr);
    }
}

} // namespace
} // namespace quorvane::test
