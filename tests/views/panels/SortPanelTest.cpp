/*
 * Checks the sort panel against its view model: the field popover, the direction buttons, the
 * switches for the card texts and the info menu, and at the end the hover reports of the frame.
 * Widgets are found by object name and clicked, and the results are read from the view model; some
 * tests change the view model instead and watch the panel follow. Symbols are checked in the
 * pixels of a grabbed widget, by two helpers that compare lightness with the background.
 */
#include "viewmodels/model/ViewModelFixture.h"
#include "views/chrome/SymbolIcons.h"
#include "views/panels/SidePanelFrame.h"
#include "views/panels/SortPanel.h"

#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace quorvane::test {
namespace {

class SortPanelTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        // The view model must exist before the panel that is built on it, and the teardown takes
        // the reverse order.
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
        // Gives null when no child has both this name and this type, so a renamed widget makes the
        // caller crash at its first use instead of failing an expectation.
        return panel->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<SortPanel> panel;
};

// Whether `widget` shows the drawing of `symbol` at `side` points in `box`:
// ink (far from the background) exactly where the drawing has its strokes.
bool showsSymbol(QWidget* widget, const QRect& box, const QString& symbol, int side = 14)
{
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grab is in device pixels while the box is in points, so the drawing is made at the same
    // ratio and the origin is scaled by it.
    const qreal dpr = shot.devicePixelRatio();
    const QImage drawing =
        SymbolIcons::pixmap(symbol, side, Qt::black, dpr).toImage().convertToFormat(QImage::Format_ARGB32);
    // The drawing is centred in the box. A box as wide as the symbol leaves no offset in x, so
    // callers give the exact x and let the full row height settle y.
    const QPoint origin = QPoint(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2) * dpr;
    // The background is sampled at the middle column in the second pixel row, so the widget must
    // have no text or border at that point.
    const int background = shot.pixelColor(shot.width() / 2, 1).lightness();
    int considered = 0;
    int matching = 0;
    int inked = 0;
    for (int y = 0; y < drawing.height(); ++y) {
        for (int x = 0; x < drawing.width(); ++x) {
            const int alpha = drawing.pixelColor(x, y).alpha();
            if (alpha != 0 && alpha < 128)
                continue; // the edges of thin strokes
            // Lightness runs from 0 to 255, and a difference above 30 counts as ink. This works in
            // either direction, for dark strokes on light and light on dark.
            const bool ink = std::abs(shot.pixelColor(origin + QPoint(x, y)).lightness() - background) > 30;
            ++considered;
            inked += alpha != 0;
            // Empty places count as much as strokes: a pixel matches when ink and drawing agree,
            // so a solid block does not pass for a symbol.
            matching += ink == (alpha != 0);
        }
    }
    // At least 11 stroke pixels are required, or an empty drawing would match an empty box. The
    // tenth allowed to differ covers small rendering differences: of 196 pixels considered, 177
    // must match.
    return inked > 10 && matching >= 0.9 * considered;
}

// Pixels in `box` that stand out from the widget's background.
int inkIn(QWidget* widget, const QRect& box)
{
    const QImage shot = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    const int background = shot.pixelColor(shot.width() / 2, 1).lightness();
    const QRect pixels(box.topLeft() * dpr, box.size() * dpr);
    int inked = 0;
    // The bounds are inclusive because QRect's bottom() and right() name the last row and column
    // inside the rectangle.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            inked += std::abs(shot.pixelColor(x, y).lightness() - background) > 30;
    return inked;
}

TEST_F(SortPanelTest, ThePopoverListsNineFieldsAndChoosingOneClosesIt)
{
    EXPECT_EQ(panel->width(), 320);
    panel->toggleSortFieldMenu();
    ASSERT_TRUE(panel->isSortFieldMenuPresented());
    QWidget* popover = panel->sortFieldPopover();
    EXPECT_EQ(popover->width(), 220);
    // The rows are compared in the order they are found, so the expected list fixes their order as
    // well as their titles.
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
    // The case with a sortable field comes last on purpose: it leaves the buttons enabled, and
    // click() on a disabled button does nothing.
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
    // Switching to the recent view must close a popover that is already open, not just prevent a
    // new one.
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_FALSE(panel->isSortFieldMenuPresented());
    EXPECT_FALSE(child("sortFieldButton")->isEnabled());
    // With the field locked, the toggle has no effect, so the popover stays closed even when
    // called in code.
    panel->toggleSortFieldMenu();
    EXPECT_FALSE(panel->isSortFieldMenuPresented());
}

TEST_F(SortPanelTest, SwitchesWriteTheSettingsAndInfoGatesItsMenu)
{
    auto* showName = child<PanelSwitch>("showNameSwitch");
    auto* showInfo = child<PanelSwitch>("showInfoSwitch");
    EXPECT_EQ(showName->size(), QSize(44, 24));
    // The old value is read and then compared, so the test does not depend on the default setting.
    const bool nameBefore = vm->showSidebarCardName();
    showName->click();
    EXPECT_EQ(vm->showSidebarCardName(), !nameBefore);

    // The info is switched off first, whatever its default, so that the click below turns it on
    // and the menu goes from disabled to enabled.
    vm->setShowSidebarCardInfo(false);
    EXPECT_FALSE(child<QToolButton>("cardInfoMenu")->isEnabled());
    showInfo->click();
    EXPECT_TRUE(vm->showSidebarCardInfo());
    EXPECT_TRUE(child<QToolButton>("cardInfoMenu")->isEnabled());

    QMenu* menu = child<QToolButton>("cardInfoMenu")->menu();
    // The third entry is the file extension; a change in the order of the menu has to be followed
    // here.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(vm->selectedSidebarCardInfoField(), SidebarCardInfoField::fileExtension);
    EXPECT_TRUE(child<QToolButton>("cardInfoMenu")->text().startsWith(QStringLiteral("File Extension")));
}

TEST_F(SortPanelTest, TheFieldTheRowsAndTheInfoMenuShowTheirSymbols)
{
    // Every value is checked, so a new field without a drawing in SymbolIcons fails here by name.
    for (SidebarSortField field : SidebarVocabulary<SidebarSortField>::allCases)
        EXPECT_TRUE(SymbolIcons::contains(symbolName(field))) << toString(field).toStdString();
    for (SidebarCardInfoField field : SidebarVocabulary<SidebarCardInfoField>::allCases)
        EXPECT_TRUE(SymbolIcons::contains(SortPanel::cardInfoSymbol(field))) << toString(field).toStdString();

    auto* fieldButton = child("sortFieldButton");
    vm->setSelectedSidebarSortField(SidebarSortField::dimensions);
    EXPECT_TRUE(showsSymbol(fieldButton, QRect(0, 0, 14, fieldButton->height()), QStringLiteral("aspectratio")));
    // A counter-check on the helper: if it accepted any symbol at all, the expectations around it
    // would prove nothing.
    EXPECT_FALSE(showsSymbol(fieldButton, QRect(0, 0, 14, fieldButton->height()), QStringLiteral("clock")))
        << "another field's symbol does not pass for it";

    panel->toggleSortFieldMenu();
    QWidget* popover = panel->sortFieldPopover();
    ASSERT_TRUE(popover);
    for (const char* name : {"sortField-name", "sortField-importedDate", "sortField-manual"}) {
        auto* row = popover->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(row) << name;
        // The row's object name carries the field's key after the dash, so "sortField-manual"
        // gives "manual", which is turned back into the field to find its symbol.
        const QString field = QString::fromLatin1(name).section(QLatin1Char('-'), 1);
        // The symbol begins 10 points from the row's left edge; the box follows the layout and
        // must move with it.
        EXPECT_TRUE(showsSymbol(row, QRect(10, 0, 14, row->height()), symbolName(*sidebarSortFieldFromString(field))))
            << name;
    }
    panel->toggleSortFieldMenu();

    vm->setShowSidebarCardInfo(true);
    vm->setSelectedSidebarCardInfoField(SidebarCardInfoField::fileSize);
    auto* info = child<QToolButton>("cardInfoMenu");
    EXPECT_TRUE(showsSymbol(info, QRect(12, 0, 14, info->height()), QStringLiteral("externaldrive")));
    for (QAction* action : info->menu()->actions())
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
}

TEST_F(SortPanelTest, TheInfoFieldMenuMarksTheCurrentFieldWithATrailingCheckmark)
{
    vm->setShowSidebarCardInfo(true);
    vm->setSelectedSidebarCardInfoField(SidebarCardInfoField::fileExtension);
    QMenu* menu = child<QToolButton>("cardInfoMenu")->menu();
    // popup() returns at once, where exec() would block the test. The wait that follows makes sure
    // the menu is laid out and painted before its rows are measured and grabbed.
    menu->popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (QAction* action : menu->actions()) {
        const QRect row = menu->actionGeometry(action);
        // The box is 14 points square, centred in height, with its left edge 24 points before
        // right(). For a row covering x 0 to 199 it starts at 175.
        const QRect trailing(row.right() - 10 - 14, row.top() + (row.height() - 14) / 2, 14, 14);
        const bool current = action->text() == QLatin1String("File Extension");
        if (current) {
            EXPECT_TRUE(showsSymbol(menu, trailing, QStringLiteral("checkmark"))) << "the current field";
        } else {
            // The other rows must be blank at this spot, so exactly the current field carries a
            // mark.
            EXPECT_EQ(inkIn(menu, trailing), 0) << action->text().toStdString() << " has nothing at its end";
        }
    }
    menu->hide();
}

TEST(SidePanelFrame, ReportsHoverWhenShownEnteredLeftAndHidden)
{
    // The list is declared before the frame because the frame's callback writes to it, also when
    // the frame is hidden.
    std::vector<bool> reports;
    SidePanelFrame frame(QStringLiteral("Sort"), 320, nullptr, new QWidget, [&](bool on) { reports.push_back(on); });
    frame.show();
    EXPECT_EQ(frame.width(), 320);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&frame, &leave);
    frame.hide();
    // Showing gives true, and leaving and hiding each give false. The repeated false is expected,
    // so a receiver must cope with the same state twice in a row.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, false}));
}

} // namespace
} // namespace quorvane::test
