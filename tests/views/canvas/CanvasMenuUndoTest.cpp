/*
 * Runs layout commands through the canvas state's menu options and checks what each leaves in the
 * canvas's undo history. Three cards of different sizes and positions are loaded; run() fills the
 * menu, finds an option by its title and calls its action, and frames() captures positions and
 * sizes, to compare them before the command, after it, undone and redone.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "canvas/BoardLayoutTools.h"
#include "viewmodels/canvas/CanvasMenu.h"

namespace quorvane::test {
namespace {

// The canvas's keyboard menus run arrange, normalize and align as one undo
// entry of the canvas each, holding only what the command changed.
class CanvasMenuUndo : public CanvasViewTest {
protected:
    void SetUp() override
    {
        CanvasViewTest::SetUp();
        tools = std::make_unique<BoardLayoutTools>(*defaults, clock, [] { return 1600.0; });
        vm->canvasState().setLayoutTools(tools.get());
        a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
        b = canvasCard(QStringLiteral("b"), CardType::image, {300, 40, 200, 50});
        c = canvasCard(QStringLiteral("c"), CardType::image, {120, 400, 60, 160});
        load();
    }
    void TearDown() override
    {
        // The canvas state holds a raw pointer to the tools, so it is cleared before they are
        // destroyed.
        vm->canvasState().setLayoutTools(nullptr);
        CanvasViewTest::TearDown();
        tools.reset();
    }
    // Looks the option up by title, so a renamed or missing one fails the test instead of passing
    // unnoticed.
    void run(CanvasMenuType type, const QString& title)
    {
        vm->canvasState().prepareMenu(type, vm->canvasCards(), ids({a, b, c}), a->id(), vm.get());
        for (const auto& option : vm->canvasState().menuOptions()) {
            if (option.title == title) {
                option.action();
                return;
            }
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
    std::vector<QRectF> frames() const { return {frameOf(a), frameOf(b), frameOf(c)}; }

    std::unique_ptr<BoardLayoutTools> tools;
    CardPtr a, b, c;
};

TEST_F(CanvasMenuUndo, EachLayoutCommandIsOneEntryThatUndoesAndRedoes)
{
    struct Case {
        CanvasMenuType type;
        const char* title;
    };
    const Case cases[] = {
        {CanvasMenuType::align, "Left"},
        {CanvasMenuType::align, "Stack"},
        {CanvasMenuType::arrange, "Pack"},
        {CanvasMenuType::arrange, "Optimal"},
        {CanvasMenuType::normalize, "Height"},
        {CanvasMenuType::normalize, "Size"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const auto before = frames();
        const int entries = vm->canvasHistory().undoCount();
        run(test.type, QString::fromLatin1(test.title));
        const auto after = frames();
        // Without a change there would be no entry to count, so the cards must start out of line
        // for every command.
        ASSERT_NE(after, before);
        EXPECT_EQ(vm->canvasHistory().undoCount(), entries + 1);
        vm->canvasHistory().undo();
        EXPECT_EQ(frames(), before);
        vm->canvasHistory().redo();
        EXPECT_EQ(frames(), after);
        // Puts the cards back, so each command starts from the same frames.
        vm->canvasHistory().undo();
    }
}

TEST_F(CanvasMenuUndo, UndoingAnAlignKeepsASizeChangedSinceAndACommandThatChangesNothingIsNoEntry)
{
    run(CanvasMenuType::align, QStringLiteral("Left"));
    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    // Changed outside the history. The align entry holds no width, so undoing it brings x back to
    // 300 and leaves 333 alone.
    b->setWidth(333);
    vm->canvasHistory().undo();
    EXPECT_DOUBLE_EQ(b->positionX(), 300);
    EXPECT_DOUBLE_EQ(b->width(), 333);

    // One card selected: the menus do not open, nothing is recorded.
    vm->canvasState().setMenuOptions({});
    // Options left by run() were cleared just above, so an empty list here means that none were
    // prepared.
    vm->canvasState().prepareMenu(CanvasMenuType::align, vm->canvasCards(), ids({a}), a->id(), vm.get());
    EXPECT_TRUE(vm->canvasState().menuOptions().empty());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

} // namespace
} // namespace quorvane::test
