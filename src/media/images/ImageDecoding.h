#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// Decoding of still images into upright QImages, shared by every media
// service. All functions are thread-safe and meant to run on worker threads.
//
// Formats: everything QImageReader reads (JPEG, PNG, GIF, WebP, TIFF, ... with
// the EXIF orientation applied), HEIC/HEIF/AVIF through libheif, SVG through
// QtSvg. Animated formats give their first frame.
//
// Every decode stays within a pixel budget read from the file's header before
// any pixel is decoded: a larger image is decoded scaled down where the format
// can do that without holding it at full size (JPEG, SVG; and when a size is
// asked for, PNG, TIFF and lossy WebP, shrunk while read) and refused where it
// cannot. Decodes running at once share the budget.
namespace quorvane::ImageDecoding {

// The most pixels one decoded image may hold: a 256 MB ARGB image. A 48 MP
// phone photo fits; a header of a few bytes asking for gigabytes does not.
constexpr qint64 maxDecodedPixels = 64LL * 1024 * 1024;

// Qt's allocation limit for one image, in MB. It is process-wide, so it is set
// once at start-up (and in the test main), never by a decode; matching the
// pixel budget stops readers outside this decoder where the budget does.
constexpr int readerAllocationLimitMB = int(maxDecodedPixels * 4 / (1024 * 1024));

// True when an image of this size may be decoded at full size.
bool fitsPixelBudget(const QSize& size);

// The largest size of the same aspect ratio within the pixel budget (the size
// itself when it fits).
QSize fitPixelBudget(const QSize& size);

// The size whose longest side is at most maxPixel, keeping the aspect ratio;
// never larger than `size` itself (no upscaling) and never below 1×1. A
// maxPixel of 0 or less means "full size".
QSize fitWithin(const QSize& size, int maxPixel);

// Decodes downsampled so that the longest side of the upright image is at most
// maxPixel (0 or less: full size, within the pixel budget). JPEGs use the
// decoder's own DCT scaling, so a 12 MP photo never decodes at full size for a
// thumbnail. A null QImage when the data is not an image or is over the budget.
QImage decodeScaled(const QByteArray& data, int maxPixel);
QImage decodeScaled(const QString& filePath, int maxPixel);

// True when decodeScaled at maxPixel costs clearly less than the full
// decode: a JPEG scales in its DCT, an SVG is drawn at the size asked, and an
// image over the pixel budget is only ever read shrunk. Other formats decode
// whole and scale after, so a small copy first would double the work. Reads
// the header only.
bool scaledDecodeIsCheaper(const QByteArray& data, int maxPixel);
bool scaledDecodeIsCheaper(const QString& filePath, int maxPixel);

// Full-size decode (same as decodeScaled with 0).
QImage decode(const QByteArray& data);
QImage decodeFile(const QString& filePath);

// Format sniffing on the first bytes of a file.
bool looksLikeHeif(const QByteArray& header);
bool looksLikeSvg(const QByteArray& header);

// True for a PNG one of whose chunks before the image data claims more bytes
// than the device holds from its position on. Qt's reader allocates what a
// text chunk claims, up to 2 GB, before it finds the data short: such a file
// is damaged and must not reach a QImageReader. The position is kept.
bool pngClaimsMissingBytes(QIODevice& device);

// HEIC/HEIF/AVIF through libheif (primary image, its rotation and mirroring
// applied), downsampled to maxPixel (0 or less: full size).
QImage decodeHeif(const QByteArray& data, int maxPixel);

// Renders an SVG document so that its longest side is maxPixel (vector images
// scale without loss); with maxPixel 0 or less at the document's own size.
// Never more pixels than the budget. Images it references by path or URL are
// left out, as browsers do for SVG shown as an image: only data: URIs draw.
QImage renderSvg(const QByteArray& data, int maxPixel);

// The pixel size of the upright image from its header (an SVG is parsed, not
// drawn), as a full decode gives it; invalid when unknown or not an image.
QSize imageSize(const QByteArray& data);
QSize imageFileSize(const QString& filePath);

// The number of frames of a GIF or WebP (1 for a still image, 0 when unreadable).
int frameCount(const QByteArray& data);

// True when the image has an alpha channel (it is then stored as PNG).
bool hasAlphaChannel(const QImage& image);

// Smooth downscale so the longest side is at most maxPixel; the image itself
// when it is already small enough.
QImage scaledToFit(const QImage& image, int maxPixel);

} // namespace quorvane::ImageDecoding
