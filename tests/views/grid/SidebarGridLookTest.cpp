/*
 * Renders the sidebar grid with decoded pictures in a dark and a light palette, floating and
 * docked to the bottom edge, then checks a few pixels and sizes. Picture files become cards, the
 * cards are published to the board, and a view built by hand asks a source that decodes the file
 * within the call. The scheduler must be advanced before the viewport is grabbed, so that due work
 * is in the picture. Images are saved when a snapshot folder is given; the checks run either way.
 */
#include "views/grid/GridViewFixture.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QTest>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Decodes the card's own file at once: the cells show real pictures.
class FileDecodingSources final : public CardContentSources {
public:
    bool isStoreTransitioning() const override { return false; }
    // The read happens inside the call and the future is already finished when returned. A card
    // without a path gives an empty file name, the read fails and the null image is passed on.
    QFuture<QImage> gridThumbnail(const QorCard& card, int maxPixel) override
    {
        QImageReader reader(card.sourceFilePath().value_or(QString()));
        QImage image = reader.read();
        // Pictures are shrunk but not enlarged: 900x300 with a limit of 300 becomes 300x100, while
        // 200x100 keeps its size.
        if (!image.isNull() && std::max(image.width(), image.height()) > maxPixel)
            image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return QtFuture::makeReadyFuture(image);
    }
    QFuture<QImage> uncachedThumbnail(const QByteArray&, int) override { return QtFuture::makeReadyFuture(QImage()); }
    QFuture<QImage> uncachedThumbnailFromFile(const QString&, int) override { return QtFuture::makeReadyFuture(QImage()); }
    void rememberThumbnail(const QorCard&, int, const QImage&) override {}
    QFuture<QImage> fullImage(const QorCard&) override { return QtFuture::makeReadyFuture(QImage()); }
    QImage cachedTextPreview(const QorCard&) override { return {}; }
    QFuture<QImage> textPreview(const QorCard&) override { return QtFuture::makeReadyFuture(QImage()); }
};

class SidebarGridLookTest : public GridViewTest {
protected:
    // Pictures from QUORVANE_GRID_MEDIA when given, else drawn gradients.
    QStringList pictures()
    {
        const QString folder = qEnvironmentVariable("QUORVANE_GRID_MEDIA");
        QStringList files;
        if (!folder.isEmpty()) {
            // Sorting by name keeps the card order the same between runs. The test indexes cards 0
            // to 2 before it adds others, so a given folder needs at least three pictures.
            for (const QString& name : QDir(folder).entryList({"*.jpg", "*.png"}, QDir::Files, QDir::Name))
                files << QDir(folder).filePath(name);
        }
        // A folder without matching files ends up with the gradients too.
        if (!files.isEmpty())
            return files;
        // Landscape, portrait, square and two 3:1 extremes, so the lanes have to cope with unequal
        // shapes.
        const QList<QSize> sizes{{640, 420}, {400, 600}, {800, 450}, {500, 500}, {300, 900}, {900, 300}};
        for (int i = 0; i < sizes.size(); ++i) {
            QImage image(sizes[i], QImage::Format_RGB32);
            QPainter painter(&image);
            QLinearGradient gradient(0, 0, sizes[i].width(), sizes[i].height());
            // The modulo keeps hues below 360: the last picture, i = 5, runs from 285 to (285 +
            // 120) % 360 = 45.
            gradient.setColorAt(0, QColor::fromHsv((i * 57) % 360, 160, 230));
            gradient.setColorAt(1, QColor::fromHsv((i * 57 + 120) % 360, 200, 120));
            painter.fillRect(image.rect(), gradient);
            painter.end();
            const QString file = path(QStringLiteral("picture%1.png").arg(i));
            image.save(file);
            files << file;
        }
        return files;
    }

    // The order matters: the palette is set, work due within 0.06 s runs and the card sources are
    // flushed, and then the viewport is grabbed. The palette stays on the grid until the next
    // call.
    QImage render(const QPalette& palette)
    {
        grid->setPalette(palette);
        scheduler.advance(0.06);
        ScriptedCardSources::flush();
        return grid->viewport()->grab().toImage();
    }

    // The test repeats the Window and Highlight colours as literals, so a change here needs the
    // same change there.
    static QPalette darkPalette()
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        dark.setColor(QPalette::Base, QColor(44, 44, 47));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 240));
        dark.setColor(QPalette::Text, QColor(235, 235, 240));
        dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
        return dark;
    }

    static QPalette lightPalette()
    {
        QPalette light;
        light.setColor(QPalette::Window, QColor(242, 242, 247));
        light.setColor(QPalette::Base, QColor(255, 255, 255));
        light.setColor(QPalette::WindowText, QColor(28, 28, 30));
        light.setColor(QPalette::Text, QColor(28, 28, 30));
        light.setColor(QPalette::Highlight, QColor(0, 122, 255));
        return light;
    }

    FileDecodingSources files;
};

TEST_F(SidebarGridLookTest, RendersABoardInLightAndDark)
{
    for (const QString& file : pictures()) {
        QImageReader reader(file);
        // The size is asked for without decoding the picture, so the card has the proportions of
        // its file.
        const QSize size = reader.size();
        auto card = addCard(size.width(), size.height());
        card->setSourceFilePath(file);
        card->setSourceFileName(QFileInfo(file).fileName());
        card->setSourceFileExtension(QFileInfo(file).suffix().toUpper());
        // For picture0.png the name is picture0 and the extension PNG.
        card->setName(QFileInfo(file).completeBaseName());
    }
    cards[1]->setIsPinned(true);
    cards[2]->setCapturedPageURLString(QStringLiteral("https://example.org/page"));
    auto text = addCard(150, 100, CardType::text);
    text->setContent(QByteArray("# Notes\nSome text"));
    text->setSourceFileName(QStringLiteral("notes.md"));
    auto palette = addCard(150, 100, CardType::palette);
    palette->setPaletteColors({"#264653", "#2A9D8F", "#E9C46A", "#F4A261", "#E76F51"});
    publishCards();
    board->setShowSidebarCardName(true);
    board->setShowSidebarCardInfo(true);
    board->setSelectedSidebarCardInfoField(SidebarCardInfoField::fileExtension);

    // Built here rather than with makeGrid, because the sources are this test's own decoder.
    SidebarGridView::Services services;
    services.environment = &environment;
    services.actions = &actions;
    services.sources = &files;
    services.scheduler = &scheduler;
    services.notifications = &notifications;
    services.defaults = defaults.get();
    grid = std::make_unique<SidebarGridView>(*board, services);
    grid->resize(560, 900);
    grid->show();
    grid->syncNow();
    // One card is selected and another hovered, so the renders contain both states. syncNow comes
    // first because the click positions are taken from laid-out tiles.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseMove(grid->viewport(), centreOf(cards[3]));

    const QImage dark = render(darkPalette());
    const QImage light = render(lightPalette());
    const QString out = qEnvironmentVariable("QUORVANE_SNAPSHOT_DIR");
    if (!out.isEmpty()) {
        dark.save(QDir(out).filePath(QStringLiteral("grid-dark.png")));
        light.save(QDir(out).filePath(QStringLiteral("grid-light.png")));
    }

    // Docked to the bottom edge the lanes are rows that fill their height.
    environment.mode = CardViewEnvironment::Mode::dock;
    environment.anchor = CardViewEnvironment::Anchor::bottom;
    environment.notify();
    grid->resize(1200, 220);
    grid->syncNow();
    const QImage rows = render(darkPalette());
    if (!out.isEmpty())
        rows.save(QDir(out).filePath(QStringLiteral("grid-rows.png")));
    EXPECT_TRUE(grid->layoutModel().isHorizontal());
    // A view 220 high leaves 200 for the tile.
    EXPECT_DOUBLE_EQ(grid->cardRect(cards[0]->id()).height(), 200);
    // Back to the mode and size of the first two renders, so that cardRect gives positions that
    // match those images.
    environment.mode = CardViewEnvironment::Mode::floating;
    environment.notify();
    grid->resize(560, 900);
    grid->syncNow();

    // The selected card's 3-point border is the accent colour.
    const QRectF selectedTile = grid->cardRect(cards[0]->id());
    // One unit below the top edge falls within the border, and the horizontal centre keeps clear
    // of the corners. Positions serve directly as pixels, which needs a device pixel ratio of 1.
    const QPoint border = QPointF(selectedTile.center().x(), selectedTile.top() + 1).toPoint();
    EXPECT_EQ(dark.pixelColor(border), QColor(10, 132, 255));
    EXPECT_EQ(light.pixelColor(border), QColor(0, 122, 255));
    // The picture itself is drawn inside the tile.
    const QColor inside = dark.pixelColor(grid->cardRect(cards[1]->id()).center().toPoint());
    // This rules out the bare dark background, not a wrong picture.
    EXPECT_NE(inside, QColor(30, 30, 32));
}

} // namespace
