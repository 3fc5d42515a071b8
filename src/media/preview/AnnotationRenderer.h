#pragma once

#include "media/preview/PreviewGeometry.h"
#include "models/annotation/AnnotationItem.h"
#include "platform/Result.h"

#include <QImage>

namespace quorvane::AnnotationRenderer {

struct Flip {
    bool horizontal = false;
    bool vertical = false;
};

// Burns the shapes into `image` itself at its own pixel size: no second copy
// of a large image when the caller holds the only reference. The shapes
// were drawn on the image shown in `viewSize` by `fitMode`; when the content
// area was resized since the first shape, `referenceFitScale` (the fit scale
// then) keeps them on what they marked. The image's colour space and bit
// depth are kept (16-bit sources draw in RGBA64). Fails for an empty image or
// view, when the target cannot be allocated, and when a mosaic cannot be made:
// a saved image must never show a region the user hid. On failure the pixels
// are unchanged (a format conversion may have happened). Thread-safe.
Result<void> flattenInPlace(QImage& image, const AnnotationList& items, QSizeF viewSize, PreviewFitMode fitMode,
                            double referenceFitScale = 0, Flip flip = {});

// True for sources with more than 8 bits per channel.
bool hasDeepChannels(const QImage& image);

} // namespace quorvane::AnnotationRenderer
