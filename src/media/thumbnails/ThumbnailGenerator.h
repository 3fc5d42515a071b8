#pragma once

#include "media/images/ImageCropping.h"
#include "media/thumbnails/ThumbnailTypes.h"
#include "platform/files/FolderPath.h"

#include <QImage>
#include <QList>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace quorvane {

// State a running job shares with the main thread: the cache's epoch and
// store-transition flag (written on the main thread only) and the job's own
// stop flag.
struct ThumbnailFence {
    std::atomic<quint64> epoch{0};
    std::atomic<bool> storeTransitioning{false};
};

// A job's own flags, set on the main thread. `cancelled` stops it before it
// reads the store; `fenced` (the card's thumbnails were invalidated) also keeps
// it from writing files.
struct ThumbnailJobControl {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fenced{false};
    std::atomic<bool> started{false}; // a worker took the job (set on the worker)
};

// One file a job produces: a size and the file's base name in the folder.
struct ThumbnailTarget {
    int maxPixel = 0;
    QString baseName;
};

// Everything a job needs, as plain values.
struct ThumbnailJobInput {
    std::optional<FolderPath> folder; // none: no disk copies are read or written
    QUuid id;
    ThumbnailCardKind kind = ThumbnailCardKind::other;
    ImageCropping::UnitCrop crop;
    int jpegQuality = 75;
    quint64 epoch = 0;
    std::shared_ptr<CardMediaLoader> store;
    QByteArray preloadedContent;
    QString preloadedVideoPath;
    QString mediaFilePath; // the card's own file; a card not saved yet has no store row
    // The first target is the one asked for; the others (smaller levels the
    // pre-building pass wants too) are derived from the same decode.
    QList<ThumbnailTarget> targets;
    VideoPosterDecoder videoDecoder;
    // The 64-pixel target's micro picture too (see MicroThumbnailStore).
    bool makeMicro = false;
    // False: a file found is still read, but nothing is written (a card whose
    // files the folder has no room for, which only needs its micro picture).
    bool writeFiles = true;
};

struct ThumbnailJobOutput {
    QImage image;             // the first target's thumbnail, null when none
    bool fromDisk = false;    // found as a file, nothing generated
    bool stopped = false;     // stopped by the epoch, a store transition or cancellation
    QStringList writtenFiles; // full paths of the files this job wrote
    QStringList writtenBaseNames;
    // When asked for and a 64-pixel level was at hand (MicroThumbnailStore::make).
    std::array<QImage, 2> micro;
};

// The worker routine: disk first (png, then jpg), then decode at the largest
// target size, crop each level, write atomically. Thread-safe; touches no
// shared state except the fences it is given.
namespace ThumbnailGenerator {

ThumbnailJobOutput run(const ThumbnailJobInput& input, const ThumbnailFence& fence,
                       const ThumbnailJobControl& control);

// Called on the worker with each file's path once it is written, before the
// job looks at its fence again: lets a test fence a job in that moment. Set
// it while no job runs; an empty one clears it.
void setFileWrittenHookForTesting(std::function<void(const QString& path)> hook);

} // namespace ThumbnailGenerator

} // namespace quorvane
