#pragma once

#include "media/preview/AnnotationRenderer.h"

namespace quorvane::test {

// The renderer draws in place; tests keep their source image and look at a copy.
inline Result<QImage> flattenedCopy(const QImage& image, const AnnotationList& items, QSizeF viewSize,
                                    PreviewFitMode fitMode, double referenceFitScale = 0,
                                    AnnotationRenderer::Flip flip = {})
{
    QImage target = image;
    auto done = AnnotationRenderer::flattenInPlace(target, items, viewSize, fitMode, referenceFitScale, flip);
    if (!done.ok())
        return failure(done.errorString());
    return target;
}

} // namespace quorvane::test
