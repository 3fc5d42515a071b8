/*
 * Tests a file drop on the canvas with a real X11 drag instead of made-up Qt events. The fixture
 * joins the board, the importer and the canvas wiring; a helper program acts as the drag source
 * and xdotool moves the pointer. The two processes keep in step through lines the source prints:
 * "ready" before the drag and a result after it. This process must keep its event loop running
 * throughout, because the canvas it holds is the drop target.
 */
#include "app/BoardImports.h"
#include "app/CanvasWiring.h"
#include "models/QorCard.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

namespace quorvane::test {
namespace {

// A real drag and drop over X11 between two processes: another program
// drags a file (offering Copy and Move, as a file manager does) onto the
// canvas of the running application's wiring.
class CanvasXdndDrop : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        QDir().mkpath(media.folder);
        runner = std::make_unique<ModalAlertRunner>(alerts);
        BoardImports::Services services;
        services.board = vm.get();
        services.alerts = runner.get();
        // The importer and the canvas wiring share this function, and it gives a constant, so the
        // generation cannot differ between them or change during an import.
        services.boardGeneration = [] { return quint64(1); };
        services.mediaFolder = [this] { return media.folder; };
        imports = std::make_unique<BoardImports>(services);
        CanvasWiring::Inputs inputs;
        inputs.board = vm.get();
        inputs.imports = imports.get();
        inputs.boardGeneration = services.boardGeneration;
        inputs.mediaFolder = services.mediaFolder;
        wiring = std::make_unique<CanvasWiring>(inputs);
    }
    // The canvas goes first so that no further drop can start. Work in the thread pool is then
    // finished and its posted events delivered while the importer and wiring still exist. The
    // wiring holds a pointer to the importer and so goes before it.
    void TearDown() override
    {
        canvas.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        wiring.reset();
        imports.reset();
        ViewModelTest::TearDown();
    }
    // Runs one xdotool command to its end and returns false when it cannot be started or exits
    // with an error.
    static bool run(const QStringList& arguments)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        if (!xdotool.waitForStarted())
            return false;
        // The canvas answers the drag's messages meanwhile.
        while (xdotool.state() != QProcess::NotRunning)
            QTest::qWait(20);
        return xdotool.exitCode() == 0;
    }

    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<BoardImports> imports;
    std::unique_ptr<CanvasWiring> wiring;
    std::unique_ptr<CanvasView> canvas;
};

TEST_F(CanvasXdndDrop, AFileDraggedFromAnotherProcessBecomesACardCentredOnTheDropPoint)
{
    const QString file = path(QStringLiteral("dragged.png"));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(file, "PNG"));

    canvas.reset(wiring->makeCanvas());
    // Without a frame the view's corner lies at the window position (400, 0), so screen
    // coordinates turn into view coordinates by taking 400 from x.
    canvas->setWindowFlag(Qt::FramelessWindowHint);
    canvas->setGeometry(400, 0, 600, 400);
    canvas->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));

    QProcess source;
    source.start(QStringLiteral(CANVAS_DRAG_SOURCE), {file});
    ASSERT_TRUE(source.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&source] { return source.canReadLine(); }, 10000));
    ASSERT_EQ(source.readLine().trimmed(), QByteArray("ready"));

    // Press in the source, then move in steps onto the canvas: view (300, 200).
    ASSERT_TRUE(run({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                     QStringLiteral("canvas-drag-source")}));
    // The press at (100, 100) is left of the canvas, which begins at x 400. The move to (130, 130)
    // is long enough to count as a drag. The stop at (500, 150) enters the canvas, and (700, 200)
    // is view point (300, 200). The pauses give both processes time to exchange messages before
    // the release.
    ASSERT_TRUE(run({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                     QStringLiteral("mousedown"), QStringLiteral("1"),
                     QStringLiteral("mousemove"), QStringLiteral("130"), QStringLiteral("130"),
                     QStringLiteral("sleep"), QStringLiteral("0.3"),
                     QStringLiteral("mousemove"), QStringLiteral("500"), QStringLiteral("150"),
                     QStringLiteral("sleep"), QStringLiteral("0.3"),
                     QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("200"),
                     QStringLiteral("sleep"), QStringLiteral("0.5"),
                     QStringLiteral("mouseup"), QStringLiteral("1")}));

    // The card is not there as soon as the button is released, so the test waits, with a generous
    // limit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return vm->canvasCards().size() == 1; }, 20000));
    const auto card = vm->canvasCards().front();
    EXPECT_EQ(card->type(), CardType::image);
    // A card's position is its top-left corner, so half its size is added to get the centre. This
    // holds whatever size the import gives the card.
    EXPECT_NEAR(card->positionX() + card->width() / 2, 300, 1.0);
    EXPECT_NEAR(card->positionY() + card->height() / 2, 200, 1.0);
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{card->id()});

    // The drop answered Copy to a source that proposed Move: its file stays.
    ASSERT_TRUE(QTest::qWaitFor([&source] { return source.canReadLine(); }, 10000));
    EXPECT_EQ(source.readLine().trimmed(), QByteArray("dropped 1"));
    EXPECT_TRUE(QFile::exists(file));
    // Ends the helper before its QProcess goes out of scope, as destroying one that still runs
    // kills the program with a warning.
    source.terminate();
    source.waitForFinished(5000);
}

} // namespace
} // namespace quorvane::test
