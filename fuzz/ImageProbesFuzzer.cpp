// The header probes run on every imported or pasted image before any pixel
// is decoded: sizes, canvas sizes of animations, HEIF boxes, SVG documents,
// stored densities.
#include "FuzzSupport.h"
#include "import/CanvasLayoutItems.h"
#include "import/ImageDensity.h"
#include "media/images/ImageDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvane;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)ImageDecoding::looksLikeHeif(bytes);
    (void)ImageDecoding::looksLikeSvg(bytes);
    (void)ImageDecoding::imageSize(bytes);
    (void)ImageDensity::sizeInPoints(bytes);
    (void)CanvasLayoutItems::pictureSize(bytes);
    return 0;
}
