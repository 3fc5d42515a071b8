/*
 * Checks how progress of saves, loads, board resets and imports reaches the user. The
 * parameterised rows turn a plain snapshot into title, status and fraction with no window
 * involved. The fixture tests drive a presenter instead: shows and hides arrive by direct call or
 * through the window manager's hooks, flags and fractions come from the view model, and the panel
 * displays the content made from them. Shows and hides must pair up, because the presenter counts
 * running operations and drops its panel when the last one ends.
 */
#include "views/chrome/SaveProgressContent.h"
#include "views/chrome/SaveProgressPanel.h"
#include "views/chrome/SaveProgressPresenter.h"

#include "ChromeBoardFixture.h"
#include "support/CaseNames.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace quorvane;

namespace {

struct TitleCase {
    const char* name;
    SaveProgressSnapshot snapshot;
    const char* title;
    const char* status;
    double progress;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// TitleCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both operations get their own label and fraction, so the row passes when title, status and
// progress are all taken from the save (0.4) and fails if one of them leaks in from the import
// (0.5).
SaveProgressSnapshot savingWhileImporting()
{
    SaveProgressSnapshot s;
    s.isSaving = true;
    s.saveProgress = 0.4;
    s.saveStatusLabel = QStringLiteral("Writing cards");
    s.isImportingFiles = true;
    s.importProgress = 0.5;
    s.importStatusLabel = QStringLiteral("1 / 2 files");
    return s;
}

// The status text matters here beyond being shown: a label about capturing a webpage changes the
// title, and other labels give "Adding Files".
SaveProgressSnapshot importing(const QString& status, double progress = 0.25)
{
    SaveProgressSnapshot s;
    s.isImportingFiles = true;
    s.importStatusLabel = status;
    s.importProgress = progress;
    return s;
}

// Built on a running import so that the row proves precedence as well: the expected fraction is
// 0.9 from the load, not the import's 0.25.
SaveProgressSnapshot loading()
{
    SaveProgressSnapshot s = importing(QStringLiteral("3 / 4 files"));
    s.isLoading = true;
    s.loadProgress = 0.9;
    s.loadStatusLabel = QStringLiteral("Reading media");
    return s;
}

// No flag marks a reset; the fraction being set is enough. The import's label must not show up,
// since a reset has an empty status.
SaveProgressSnapshot resetting()
{
    SaveProgressSnapshot s = importing(QStringLiteral("ignored"));
    s.boardResetProgress = 0.3;
    return s;
}

class SaveProgressTitles : public ::testing::TestWithParam<TitleCase> {};

class SaveProgressPresenterTest : public quorvane::test::ChromeBoardTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the presenter is built on its viewModel.
        ChromeBoardTest::SetUp();
        presenter = std::make_unique<SaveProgressPresenter>(viewModel.get());
        // These hooks carry the window manager's show and hide to the presenter. Tests that start
        // an import through the view model never call show() themselves and still expect a panel.
        windowManager.onShow = [this] { presenter->show(); };
        windowManager.onHide = [this] { presenter->hide(); };
    }
    void TearDown() override
    {
        // The presenter holds a raw pointer to the view model, so it has to go before the base
        // fixture takes its own state down.
        presenter.reset();
        ChromeBoardTest::TearDown();
    }
    // panel() is null when nothing is shown, hence the test before the call to isVisible().
    bool panelShown() const { return presenter->panel() && presenter->panel()->isVisible(); }

    std::unique_ptr<SaveProgressPresenter> presenter;
};

} // namespace

TEST_P(SaveProgressTitles, FirstRunningOperationWins)
{
    const TitleCase& c = GetParam();
    const SaveProgressContent content = SaveProgressContent::from(c.snapshot);
    EXPECT_EQ(content.title, QString::fromUtf8(c.title));
    EXPECT_EQ(content.status, QString::fromUtf8(c.status));
    EXPECT_DOUBLE_EQ(content.progress, c.progress);
}

// The last three rows pin the range: 1.7 is cut to 1.0, -0.5 is raised to 0.0, and a NaN, which
// fails ordinary comparisons, also ends at 0.0. The two capture rows show that the label is
// matched without regard to case while the status keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Rows, SaveProgressTitles,
    ::testing::Values(
        TitleCase{"savingBeatsImport", savingWhileImporting(), "Saving Board", "Writing cards", 0.4},
        TitleCase{"loading", loading(), "Opening Board", "Reading media", 0.9},
        TitleCase{"boardResetHasNoStatus", resetting(), "Initializing Board...", "", 0.3},
        TitleCase{"capture", importing(QStringLiteral("Capturing webpage...")), "Capturing Webpage",
                  "Capturing webpage...", 0.25},
        TitleCase{"captureInCapitals", importing(QStringLiteral("CAPTURING WEBPAGE")), "Capturing Webpage",
                  "CAPTURING WEBPAGE", 0.25},
        TitleCase{"addingFiles", importing(QStringLiteral("0 / 3 files"), 0.0), "Adding Files", "0 / 3 files", 0.0},
        TitleCase{"nothingRunning", SaveProgressSnapshot{}, "Processing", "", 0.0},
        TitleCase{"fractionAboveOne", importing(QStringLiteral("x"), 1.7), "Adding Files", "x", 1.0},
        TitleCase{"negativeFraction", importing(QStringLiteral("x"), -0.5), "Adding Files", "x", 0.0},
        TitleCase{"notANumber", importing(QStringLiteral("x"), std::nan("")), "Adding Files", "x", 0.0}),
    quorvane::test::CaseName());

TEST_F(SaveProgressPresenterTest, ShowingTwiceKeepsOnePanelAndHidingWithNoneShownDoesNothing)
{
    presenter->hide();
    EXPECT_EQ(presenter->panel(), nullptr);
    presenter->show();
    SaveProgressPanel* first = presenter->panel();
    presenter->show();
    EXPECT_EQ(presenter->panel(), first);
    int panels = 0;
    // Counting by object name among the top-level widgets would also find a second panel that
    // panel() no longer points to.
    for (QWidget* w : QApplication::topLevelWidgets())
        panels += w->objectName() == QLatin1String("saveProgressPanel") ? 1 : 0;
    EXPECT_EQ(panels, 1);
}

TEST_F(SaveProgressPresenterTest, AnImportEndingDuringASaveLeavesThePanelUp)
{
    presenter->show(); // the save starts
    viewModel->setIsSaving(true);
    // The import raises the count from one to two and its end brings it back to one, so the save's
    // panel has to survive.
    viewModel->beginFileImportProgress(2);
    viewModel->endFileImportProgress();
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(presenter->panel()->content().title, QStringLiteral("Saving Board"));
    viewModel->setIsSaving(false);
    presenter->hide(); // the save ends
    EXPECT_EQ(presenter->panel(), nullptr);
}

TEST_F(SaveProgressPresenterTest, OverlappingImportsAreCounted)
{
    viewModel->beginFileImportProgress(3);
    viewModel->beginFileImportProgress(2);
    viewModel->endFileImportProgress(); // the first ends; the second still runs
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(presenter->runningOperations(), 1);
    viewModel->endFileImportProgress();
    EXPECT_EQ(presenter->panel(), nullptr);
}

TEST_F(SaveProgressPresenterTest, AHideBeforeTheBoardClearsItsFlagWaitsForTheFlag)
{
    presenter->show();
    viewModel->setIsLoading(true);
    // The hide ends the counted operation while isLoading is still true. The panel then stays
    // until the flag falls, and a mere change of the load fraction must not close it.
    presenter->hide();
    EXPECT_TRUE(panelShown());
    viewModel->setLoadProgress(0.5); // still loading
    EXPECT_TRUE(panelShown());
    viewModel->setIsLoading(false);
    EXPECT_EQ(presenter->panel(), nullptr);
}

TEST_F(SaveProgressPresenterTest, ThreeFilesShowAddingFilesAtOnce)
{
    viewModel->beginFileImportProgress(3);
    ASSERT_TRUE(panelShown());
    const SaveProgressContent content = presenter->panel()->content();
    EXPECT_EQ(content.title, QStringLiteral("Adding Files"));
    EXPECT_EQ(content.status, QStringLiteral("0 / 3 files"));
}

TEST_F(SaveProgressPresenterTest, ShowsWithoutTakingFocusCentredOnTheMainWindowsScreen)
{
    QLineEdit mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    presenter->setMainWindowProvider([&] { return static_cast<QWidget*>(&mainWindow); });
    presenter->show();
    QCoreApplication::processEvents();
    SaveProgressPanel* panel = presenter->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    // (Offscreen activates every window it shows; focus is checked under X.)
    EXPECT_EQ(panel->windowHandle()->transientParent(), mainWindow.windowHandle());
    const QRect screen = SaveProgressPresenter::targetScreen(&mainWindow)->geometry();
    // QRect::center() rounds to whole pixels, so two centred rectangles may differ by one.
    EXPECT_LE(std::abs(panel->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(panel->geometry().center().y() - screen.center().y()), 1);
    // Without a compositor the panel is cut to its card.
    EXPECT_FALSE(panel->mask().isEmpty());
    EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));
}

TEST_F(SaveProgressPresenterTest, PaintsTheBarTitleAndStatusInBothThemes)
{
    viewModel->beginFileImportProgress(4);
    viewModel->updateFileImportProgress(1, 4);
    SaveProgressPanel* panel = presenter->panel();
    ASSERT_NE(panel, nullptr);
    // The mask is lifted so that the pictures hold the whole panel and not just the part cut to
    // its card.
    panel->clearMask();
    const QRect card = panel->cardRect();
    setAppearance(QStringLiteral("Light"));
    quorvane::test::keepShot(panel, QStringLiteral("progress-light"));
    const QImage light = panel->grab().toImage();
    EXPECT_GT(light.pixelColor(card.left() + 10, card.top() + 10).lightness(), 230);
    setAppearance(QStringLiteral("Dark"));
    quorvane::test::keepShot(panel, QStringLiteral("progress-dark"));
    const QImage dark = panel->grab().toImage();
    EXPECT_LT(dark.pixelColor(card.left() + 10, card.top() + 10).lightness(), 30);
    // A quarter done: bright on the left of the bar, track on the right.
    bool foundBar = false;
    // The bar's height within the card is not fixed here, so rows are tried until one fits. At 1
    // of 4 the filled part covers the point 110 left of the centre, while the point 100 right of
    // it still lies on the track.
    for (int y = card.top(); y < card.bottom() && !foundBar; ++y) {
        const QColor left = dark.pixelColor(card.center().x() - 110, y);
        const QColor right = dark.pixelColor(card.center().x() + 100, y);
        foundBar = left.lightness() > 200 && right.lightness() < 100 && right.lightness() > 20;
    }
    EXPECT_TRUE(foundBar);

    viewModel->endFileImportProgress();
    viewModel->setBoardResetProgress(0.6);
    // Ending the import released the panel, so the pointer held in panel is stale from here on and
    // the new one is fetched from the presenter.
    presenter->show();
    presenter->panel()->clearMask();
    quorvane::test::keepShot(presenter->panel(), QStringLiteral("progress-dark-reset"));
    EXPECT_TRUE(presenter->panel()->content().status.isEmpty());
}
