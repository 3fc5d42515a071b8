#pragma once

#include "media/images/ImageCropping.h"
#include "platform/Result.h"
#include "platform/files/FolderPath.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <vector>

namespace quorvane {

// The smallest pictures of every card (16 and 8 pixels on the longer side,
// raw 32-bit pixels) in one file of the thumbnail folder, memory-mapped: what
// a canvas zoomed out over a very large board draws, without a file, a decode
// or a job per card. The 8-pixel pictures lie together, so a board zoomed out
// all the way touches only that part of the file. Entries are keyed like the
// thumbnails (card, whole seconds of the update time, crop), so a changed card
// never matches its old entry. Main thread only; the file is written by a
// worker from a snapshot.
class MicroThumbnailStore {
public:
    static constexpr int side = 16;
    static constexpr int smallSide = 8;
    // Hidden, so the thumbnail folder's listing, pruning and prefix deletes
    // pass it over.
    static QString fileName() { return QStringLiteral(".micro-thumbnails"); }

    struct Mapping;
    struct Entry {
        qint64 seconds = 0;
        std::array<qint32, 4> crop{};
        // The 16-pixel picture, then the 8-pixel one: in the file's mapping,
        // or made in this session and not yet read back from the file.
        std::array<quint8, 2> width{};
        std::array<quint8, 2> height{};
        bool alpha = false;
        std::array<const uchar*, 2> mapped{};
        // Held apart: every card of a board has an entry, nearly all of
        // them in the mapping.
        std::shared_ptr<const std::array<QImage, 2>> owned;
    };
    // A picture's pixels without an image around them (a canvas over a very
    // large board holds one for each card); `keeper` keeps them readable.
    struct Pixels {
        const uchar* bits = nullptr;
        int width = 0;
        int height = 0; // rows of width * 4 bytes
        bool alpha = false;
        std::shared_ptr<const void> keeper;
        bool isNull() const { return !bits; }
    };
    // What a write needs: plain values and the mapping they may point into.
    struct Snapshot {
        std::vector<std::pair<QUuid, Entry>> entries;
        std::shared_ptr<const Mapping> mapping;
    };
    // A file read back: the entries and the mapping they point into.
    struct Loaded {
        QHash<QUuid, Entry> entries;
        std::shared_ptr<const Mapping> mapping;
    };

    // No folder: memory only, nothing read or written.
    explicit MicroThumbnailStore(std::optional<FolderPath> folder);

    // The micro picture of `tiny` (any size, already cropped): 32-bit, its
    // longer side at most `longer`.
    static QImage shrink(const QImage& tiny, int longer = side);
    // Both pictures of an entry from `tiny`, the 16-pixel one then the
    // 8-pixel one; nulls for a null image. Worker-safe: jobs make them, so
    // that taking thousands of them costs the main thread no scaling.
    static std::array<QImage, 2> make(const QImage& tiny);

    // The picture of `longer` (side or smallSide) pixels; null when the store
    // holds none for the card in this state.
    QImage find(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop, int longer = side) const;
    Pixels findPixels(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop, int longer = side) const;
    bool contains(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop) const;
    void insert(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop, const QImage& micro);
    // Pictures as make() gives them.
    void insert(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop, const std::array<QImage, 2>& made);
    void remove(const QUuid& id);
    // Forgets every entry and removes the file.
    void clear();
    int count() const { return int(m_entries.size()); }

    // Changes not yet in the file; each change raises the generation.
    bool isDirty() const { return m_writtenGeneration != m_generation; }
    quint64 generation() const { return m_generation; }
    Snapshot snapshot() const;
    // Worker-safe: writes the snapshot over the file and reads it back.
    static Result<Loaded> writeAndReload(const FolderPath& folder, const Snapshot& snapshot);
    // A write of the snapshot taken at `generation` finished: the read-back
    // replaces the entries when nothing changed since.
    void adoptWritten(quint64 generation, Loaded loaded);
    void writeNow();

    // Worker-safe: the file's entries; empty when it is missing or damaged.
    static Loaded read(const QString& path);

private:
    const Entry* match(const QUuid& id, qint64 seconds, const ImageCropping::UnitCrop& crop) const;

    std::optional<FolderPath> m_folder;
    QHash<QUuid, Entry> m_entries;
    std::shared_ptr<const Mapping> m_mapping;
    quint64 m_generation = 0;
    quint64 m_writtenGeneration = 0;
};

} // namespace quorvane
