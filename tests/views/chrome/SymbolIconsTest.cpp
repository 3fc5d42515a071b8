/*
 * Checks the drawn symbols that the chrome looks up by name: which names exist, how a name without
 * a drawing of its own is resolved, and how pixmaps are tinted, scaled and cached. The cache and
 * the render counter are shared by the whole process, so tests on them measure differences instead
 * of totals.
 */
#include "views/chrome/SymbolIcons.h"

#include "ChromeTestSupport.h"

#include <QPainter>

using namespace quorvane;

TEST(SymbolIcons, EverySymbolTheChromeUsesHasItsOwnDrawing)
{
    for (const char* name :
         {"plus", "arrow.up.document", "square.grid.2x2", "eye", "eye.slash", "macwindow", "sidebar.left",
          "square.split.2x2", "gear", "chevron.up", "chevron.down", "chevron.left", "chevron.right",
          "arrow.up.arrow.down", "line.3.horizontal.decrease.circle", "magnifyingglass", "tray", "tray.full",
          "clock", "trash", "folder"})
        EXPECT_TRUE(SymbolIcons::contains(QString::fromLatin1(name))) << name;
    // Asking for an unknown symbol's pixmap still yields a picture, so contains() is the way to
    // tell that a name has no drawing.
    EXPECT_FALSE(SymbolIcons::contains(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(SymbolIcons::contains(QString()));
}

TEST(SymbolIcons, PixmapsAreTintedAndSizedForThePixelRatio)
{
    // The size is in logical pixels: 20 at a ratio of 2 makes an image of 40 by 40. The
    // coordinates below are image pixels, so the centre is (20, 20).
    const QPixmap red = SymbolIcons::pixmap(QStringLiteral("plus"), 20, QColor(255, 0, 0), 2.0);
    EXPECT_EQ(red.size(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(red.devicePixelRatio(), 2.0);
    const QImage image = red.toImage();
    // The plus crosses the centre; the corners stay empty.
    const QColor centre = image.pixelColor(20, 20);
    EXPECT_EQ(centre.red(), 255);
    EXPECT_EQ(centre.green(), 0);
    EXPECT_GT(centre.alpha(), 200);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

TEST(SymbolIcons, AnUnknownNameDrawsTheFallbackInsteadOfNothing)
{
    const QImage unknown = SymbolIcons::pixmap(QStringLiteral("no.such.symbol"), 24, Qt::black).toImage();
    const QImage fallback = SymbolIcons::pixmap(SymbolIcons::fallbackName(), 24, Qt::black).toImage();
    EXPECT_EQ(unknown, fallback);
    EXPECT_FALSE(unknown.isNull());
}

TEST(SymbolIcons, VariantsOfAFamilyShowTheFamilysDrawing)
{
    struct Row {
        const char* name;
        const char* shown;
    };
    // A name with its own drawing wins, as "doc.text" does. Otherwise parts are dropped from the
    // end until one is known: "tray.2.fill" goes past "tray.2" to "tray", while "tray.full.fill"
    // stops at "tray.full". If nothing is left, as with "zzz.fill" or an empty name, the fallback
    // "circle" is used.
    for (const Row& row : {Row{"folder", "folder"}, Row{"folder.fill", "folder"}, Row{"folder.badge.plus", "folder"},
                           Row{"tray.full.fill", "tray.full"}, Row{"tray.2.fill", "tray"}, Row{"doc.text", "doc.text"}, Row{"doc.richtext", "doc"},
                           Row{"person.2.fill", "person"}, Row{"zzz.fill", "circle"}, Row{"", "circle"},
                           Row{".fill", "circle"}})
        EXPECT_EQ(SymbolIcons::resolvedName(QString::fromLatin1(row.name)), QLatin1String(row.shown)) << row.name;
}

TEST(SymbolIcons, RepeatedRequestsRenderOnce)
{
    // Cleared first, since an earlier request for the same gear would otherwise leave nothing to
    // render and the count would not rise.
    SymbolIcons::clearCache();
    const int before = SymbolIcons::renderCount();
    for (int i = 0; i < 50; ++i)
        SymbolIcons::pixmap(QStringLiteral("gear"), 20, QColor(10, 20, 30), 1.0);
    EXPECT_EQ(SymbolIcons::renderCount(), before + 1);
    SymbolIcons::pixmap(QStringLiteral("gear"), 20, QColor(10, 20, 31), 1.0); // another tint
    SymbolIcons::pixmap(QStringLiteral("gear"), 20, QColor(10, 20, 30), 2.0); // another ratio
    // One render for the fifty equal requests, one for a tint differing by a single step of blue,
    // and one for the other ratio.
    EXPECT_EQ(SymbolIcons::renderCount(), before + 3);
}

TEST(SymbolIcons, ContactSheet)
{
    // Every drawing on one sheet, in both themes, to look at.
    const QStringList names = SymbolIcons::names();
    ASSERT_GE(names.size(), 42);
    QWidget sheet;
    // Each symbol takes a column of 32 after a margin of 8, so 42 names make a sheet 1352 wide.
    sheet.resize(names.size() * 32 + 8, 80);
    QPixmap picture(sheet.size());
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the pixmap is saved.
        QPainter painter(&picture);
        painter.fillRect(0, 40, picture.width(), 40, QColor(30, 30, 30));
        for (int i = 0; i < names.size(); ++i) {
            SymbolIcons::paint(painter, QRectF(8 + i * 32, 4, 28, 32), names[i], 20, QColor(0, 0, 0, 209));
            SymbolIcons::paint(painter, QRectF(8 + i * 32, 44, 28, 32), names[i], 20, QColor(255, 255, 255, 240));
        }
    }
    const QByteArray dir = qgetenv("QUORVANE_SHOT_DIR");
    if (!dir.isEmpty())
        picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("symbols.png")));
    EXPECT_FALSE(picture.isNull());
}
