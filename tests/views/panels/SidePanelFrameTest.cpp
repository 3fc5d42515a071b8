#include "views/panels/SidePanelFrame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace quorvane {
namespace {

// What the frame paints at its middle over a backdrop (none: a window seen through).
QRgb middleOver(SidePanelFrame& frame, std::optional<QColor> backdrop)
{
    QImage image(frame.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop.value_or(Qt::transparent));
    frame.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixel(image.width() / 2, image.height() - 20);
}

TEST(SidePanelFrame, TheFillIsSolidAndTheSameWithOrWithoutACompositor)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The window the frame shows in, with its own background.
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, dark ? QColor(40, 40, 44) : QColor(239, 239, 239));
        window.setPalette(palette);
        auto* frame = new SidePanelFrame(QStringLiteral("Explorer"), 320, nullptr, nullptr, {}, &window);
        frame->setDarkTheme(dark);
        frame->resize(320, 200);

        const QRgb seenThrough = middleOver(*frame, std::nullopt);
        EXPECT_EQ(qAlpha(seenThrough), 255) << "nothing beneath shows through";
        // Something dark or light beneath changes nothing either.
        EXPECT_EQ(middleOver(*frame, QColor(Qt::black)), seenThrough);
        EXPECT_EQ(middleOver(*frame, QColor(Qt::white)), seenThrough);
        // Without a compositor the window's background lies beneath: the same colour.
        EXPECT_EQ(middleOver(*frame, palette.color(QPalette::Window)), seenThrough);
    }
}

} // namespace
} // namespace quorvane
