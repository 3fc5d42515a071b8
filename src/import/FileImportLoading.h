#pragma once

#include "import/PendingCardData.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <functional>
#include <vector>

// The worker half of file import: sorts files by extension, copies media
// into the managed media folder and reads sizes from headers.
namespace quorvane::FileImportLoading {

// The kinds of picture and video the board takes, as MIME type names.
const QStringList& acceptedImageMimeTypes();
const QStringList& acceptedVideoMimeTypes();

// The file-name extensions of the files the board takes, in lower case:
// every extension the system's MIME database gives each accepted picture and
// video type (with the usual one of each kept when the database lacks the
// type), and the text files it knows by name (any other file that reads as
// text is taken too). Drops, pastes and the add-files dialog all read them.
const QStringList& supportedImageFileExtensions();
const QStringList& supportedVideoFileExtensions();
const QStringList& supportedTextFileExtensions();

enum class FileKind { image, video, text, refused };

// How a file is taken, the one rule of pastes, drops and the add-files
// dialog: a picture or video by its extension in any case; else text when
// the whole file reads as text; else a picture or video by its content (a
// name without an extension); else refused. Only regular files are taken.
// `text` receives the file's text when it is taken as text.
FileKind kindOf(const QString& path, QString* text = nullptr);

inline constexpr double kImageFallbackWidth = 150;
inline constexpr double kImageFallbackHeight = 150;
inline constexpr double kVideoFallbackWidth = 300;
inline constexpr double kVideoFallbackHeight = 168;
// A video card's size: the video's own (its first track's, quarter turns
// applied), else the fallback, marked as such. Pastes, drops and the add-files
// dialog all size a video by it. Reads the file: call it on a worker.
struct VideoCardSize {
    double width = kVideoFallbackWidth;
    double height = kVideoFallbackHeight;
    bool isFallback = true;
};
VideoCardSize videoCardSize(const QString& path);

// Free space kept when copying media, so that an import never fills the disk.
inline constexpr qint64 kFreeSpaceReserve = qint64(64) << 20;

// One pending card per accepted file, in order; skipped files are left out
// (and listed in `skipped`, in order, when given).
// Several files are loaded at a time; `progress` runs on one of the loading
// threads after each file, one call at a time, with `completed` counting up.
// The copies reach the disk before this returns.
std::vector<PendingCardData> loadCards(const QStringList& paths, const QString& mediaFolder,
                                       const std::function<void(int completed, int total)>& progress = {},
                                       const std::atomic_bool* cancelled = nullptr,
                                       QStringList* skipped = nullptr);

// Copies a regular file into the media folder as "<UUID>.<extension as
// written>"; refused for FIFOs, devices, links, unsafe extensions and when
// the copy would leave less than the reserve free. The copy is not flushed:
// the caller flushes its batch with flushMediaFolder.
Result<QString> copyIntoMediaFolder(const QString& sourcePath, const QString& mediaFolder, const QUuid& id);

// Makes the copies written into the media folder by copyIntoMediaFolder
// reach the disk: one syncfs of the folder's file system, so call it once per
// batch, on the worker, before the cards naming the copies are saved.
void flushMediaFolder(const QString& mediaFolder);

// Tests hear each flush (the folder), on the thread that flushes; the flush
// itself still happens. None: nobody listens.
void setMediaFlushObserverForTesting(std::function<void(const QString& mediaFolder)> observer);

// Removes the managed copies of results that are not going to be used.
void removeManagedCopies(const std::vector<PendingCardData>& pending, const QString& mediaFolder);

} // namespace quorvane::FileImportLoading
