// Clipboard items of other programs: property lists, binary and XML, and the
// two paste decoders over them.
#include "FuzzSupport.h"
#include "import/CanvasLayoutItems.h"
#include "import/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvane;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    (void)PropertyList::read(bytes);
    // Small limits reach the refusals too.
    (void)PropertyList::read(bytes, PropertyList::Limits{16, 4, 64});
    (void)CanvasLayoutItems::decodeCanvasLayout(bytes);
    (void)CanvasLayoutItems::decodeImages(bytes);
    return 0;
}
