#include "media/thumbnails/ThumbnailGenerator.h"

#include "media/images/ImageDecoding.h"
#include "media/thumbnails/MicroThumbnailStore.h"
#include "media/thumbnails/ThumbnailDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

namespace quorvane::ThumbnailGenerator {

namespace {

bool isStale(const ThumbnailJobInput& input, const ThumbnailFence& fence, const ThumbnailJobControl& control)
{
    return fence.storeTransitioning.load() || fence.epoch.load() != input.epoch || control.fenced.load();
}

bool hasMediaFile(const ThumbnailJobInput& input)
{
    return !input.mediaFilePath.isEmpty() && QFileInfo(input.mediaFilePath).isFile();
}

ThumbnailJobOutput stoppedOutput()
{
    ThumbnailJobOutput output;
    output.stopped = true;
    return output;
}

} // namespace

ThumbnailJobOutput run(const ThumbnailJobInput& input, const ThumbnailFence& fence, const ThumbnailJobControl& control)
{
    if (input.targets.isEmpty())
        return {};
    if (isStale(input, fence, control))
        return stoppedOutput();

    // Another job may have written the file meanwhile.
    const ThumbnailTarget& primary = input.targets.first();
    ThumbnailJobOutput output;
    if (input.folder)
        output.image = ThumbnailDisk::readThumbnail(*input.folder, primary.baseName);
    if (!output.image.isNull()) {
        output.fromDisk = true;
        if (input.makeMicro && primary.maxPixel == pixelSize(LODSize::tiny))
            output.micro = MicroThumbnailStore::make(output.image);
        return output;
    }

    if (isStale(input, fence, control) || control.cancelled.load())
        return stoppedOutput();

    // Decode once, at the largest size any target needs; the smaller levels
    // are scaled down from it.
    int decodeSize = 0;
    for (const ThumbnailTarget& target : input.targets)
        decodeSize = std::max(decodeSize, target.maxPixel);

    QImage decoded;
    switch (input.kind) {
    case ThumbnailCardKind::video: {
        QString videoPath = input.preloadedVideoPath;
        if (videoPath.isEmpty() && hasMediaFile(input))
            videoPath = input.mediaFilePath;
        if (videoPath.isEmpty() && input.store) {
            const std::optional<CardMediaRecord> record = input.store->load(input.id);
            if (record)
                videoPath = record->videoPath;
        }
        if (videoPath.isEmpty() || !input.videoDecoder)
            return output;
        if (isStale(input, fence, control))
            return stoppedOutput();
        decoded = ImageDecoding::scaledToFit(input.videoDecoder(videoPath, decodeSize), decodeSize);
        break;
    }
    case ThumbnailCardKind::image: {
        if (!input.preloadedContent.isEmpty()) {
            if (isStale(input, fence, control))
                return stoppedOutput();
            decoded = ImageDecoding::decodeScaled(input.preloadedContent, decodeSize);
        } else if (hasMediaFile(input)) {
            decoded = ImageDecoding::decodeScaled(input.mediaFilePath, decodeSize);
        } else if (input.store) {
            const std::optional<CardMediaRecord> record = input.store->load(input.id);
            if (!record)
                return output;
            if (isStale(input, fence, control))
                return stoppedOutput();
            // A file that is gone falls back to the stored bytes.
            if (!record->sourceFilePath.isEmpty() && QFileInfo(record->sourceFilePath).isFile())
                decoded = ImageDecoding::decodeScaled(record->sourceFilePath, decodeSize);
            else
                decoded = ImageDecoding::decodeScaled(record->content, decodeSize);
        }
        break;
    }
    case ThumbnailCardKind::other:
        return output;
    }
    if (decoded.isNull())
        return output;

    // Largest first, each level scaled from the one above it: smoothing the
    // whole decode down for every level cost more than the decode itself.
    std::vector<qsizetype> order(size_t(input.targets.size()));
    for (qsizetype i = 0; i < input.targets.size(); ++i)
        order[size_t(i)] = i;
    const auto side = [&input](qsizetype i) {
        const int maxPixel = input.targets[i].maxPixel;
        return maxPixel > 0 ? maxPixel : std::numeric_limits<int>::max(); // 0: full size
    };
    std::stable_sort(order.begin(), order.end(), [&side](qsizetype a, qsizetype b) { return side(a) > side(b); });
    QImage above = decoded;
    for (const qsizetype i : order) {
        const ThumbnailTarget& target = input.targets[i];
        above = ImageDecoding::scaledToFit(above, target.maxPixel);
        // Cropping after downsampling: a cropped thumbnail is smaller than its size.
        const QImage level = ImageCropping::applyThumbnailCrop(above, input.crop);
        if (i == 0)
            output.image = level;
        if (input.makeMicro && target.maxPixel == pixelSize(LODSize::tiny))
            output.micro = MicroThumbnailStore::make(level);
        if (control.fenced.load() || !input.folder || !input.writeFiles)
            continue; // a changed card's old picture must not reach the disk
        const bool useJPEG = !ImageDecoding::hasAlphaChannel(level);
        const QString fileName = target.baseName + (useJPEG ? QStringLiteral(".jpg") : QStringLiteral(".png"));
        Result<void> saved = ThumbnailDisk::saveImageToDisk(level, *input.folder, fileName, useJPEG, input.jpegQuality);
        // The folder removed while we run (a cache cleaner, a person) is made
        // again, or every picture after it would be decoded anew each time.
        if (!saved.ok() && !QFileInfo::exists(input.folder->path()) && QDir().mkpath(input.folder->path()))
            saved = ThumbnailDisk::saveImageToDisk(level, *input.folder, fileName, useJPEG, input.jpegQuality);
        // Fenced while the file was written: the main thread's deletion may
        // have listed the folder before it, and at quit nobody takes this
        // job's outcome to remove it.
        if (saved.ok() && control.fenced.load()) {
            QFile::remove(input.folder->filePath(fileName));
            continue;
        }
        if (saved.ok()) {
            output.writtenFiles << input.folder->filePath(fileName);
            output.writtenBaseNames << target.baseName;
        }
    }
    return output;
}

} // namespace quorvane::ThumbnailGenerator
