#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>
#include <vector>

// The "com.quorvane.canvas-layout" and "com.quorvane.images" clipboard items
// other programs may offer: property lists of pictures, checked entry by
// entry. Numbers that are not finite and sizes of 0 or less are dropped;
// at most 1,000 pictures are taken.
namespace quorvane::CanvasLayoutItems {

inline constexpr int kMaxItems = 1000;

struct Entry {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    QByteArray data;
};

struct Layout {
    double width = 0;
    double height = 0;
    std::vector<Entry> items;
};

std::optional<Layout> decodeCanvasLayout(const QByteArray& bytes);
// The pictures that decode, in order; empty when the item is unusable.
std::vector<QByteArray> decodeImages(const QByteArray& bytes);
// The pixel size of picture bytes; invalid when they do not decode.
QSize pictureSize(const QByteArray& bytes);

} // namespace quorvane::CanvasLayoutItems
