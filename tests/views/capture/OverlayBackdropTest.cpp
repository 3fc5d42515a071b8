#include "views/capture/OverlayBackdrop.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 91) % 256, (x ^ y) % 256));
    return image;
}

// A repaint's region: a rectangle less a loupe's cross-shaped inside.
QRegion repaintRegion()
{
    const QRect loupe(60, 40, 100, 100);
    const QRegion inside = QRegion(loupe.adjusted(11, 1, -11, -1)).united(QRegion(loupe.adjusted(1, 11, -1, -11)));
    return QRegion(QRect(50, 30, 130, 125)).subtracted(inside);
}

// The veiled backdrop painted a rectangle at a time from the picture veiled
// once is what painting the picture and then the veil over it gave, in both
// kinds of window surface, at one and at two pixels per point, and without
// a picture; nothing outside the region changes.
TEST(OverlayBackdrop, PaintingPartsOfTheVeiledPictureEqualsVeilingThePicture)
{
    const QSizeF bounds(240, 180);
    const QColor veil(0, 0, 0, 77);
    const QImage sharp = noise(240, 180);
    const QImage doubled = noise(480, 360);
    const struct {
        const char* what;
        const QImage* frozen;
        QImage::Format surface;
    } cases[] = {
        {"translucent window", &sharp, QImage::Format_ARGB32_Premultiplied},
        {"opaque window", &sharp, QImage::Format_RGB32},
        {"two pixels a point", &doubled, QImage::Format_ARGB32_Premultiplied},
        {"no picture", nullptr, QImage::Format_ARGB32_Premultiplied},
    };
    const QRegion region = repaintRegion();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage expected(bounds.toSize(), c.surface);
        expected.fill(QColor(200, 10, 10));
        QImage painted = expected;
        {
            QPainter painter(&expected);
            painter.setClipRegion(region);
            if (c.frozen) {
                painter.drawImage(QRectF(QPointF(0, 0), bounds), *c.frozen);
            } else {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(expected.rect(), Qt::transparent);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
            painter.fillRect(expected.rect(), veil);
        }
        const QImage veiled = c.frozen ? OverlayBackdrop::veiled(*c.frozen, veil) : QImage();
        {
            QPainter painter(&painted);
            OverlayBackdrop::forEachPart(painter, region, [&](const QRect& part) {
                OverlayBackdrop::paintVeiled(painter, part, c.frozen ? &veiled : nullptr, bounds, veil);
            });
        }
        EXPECT_EQ(painted, expected);
    }
}

} // namespace
